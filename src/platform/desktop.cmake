# Qt and OS services of the desktop program. One implementation per OS where the OS differs.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets WebEngineWidgets DBus)

set(_desktop_dir "${CMAKE_CURRENT_LIST_DIR}")

add_library(kuvra_platform_desktop STATIC
  ${_desktop_dir}/application_folder.cpp
  ${_desktop_dir}/browser_pane.cpp
  ${_desktop_dir}/chart_slimming.cpp
  ${_desktop_dir}/hosted_pane.cpp
  ${_desktop_dir}/message_box_qt.cpp
  ${_desktop_dir}/notify_icon_data.cpp
  ${_desktop_dir}/pane_host_protocol.cpp
  ${_desktop_dir}/qt_tray_icon.cpp
  ${_desktop_dir}/single_instance_lock_file.cpp
  ${_desktop_dir}/twips.cpp
  ${_desktop_dir}/window_activation_qt.cpp
)

if(WIN32)
  target_sources(kuvra_platform_desktop PRIVATE
    ${_desktop_dir}/screen_saver_windows.cpp
    ${_desktop_dir}/superuser_windows.cpp
  )
else()
  find_package(X11 REQUIRED)
  if(NOT X11_Xss_FOUND)
    message(FATAL_ERROR "libXss (libxss-dev) is needed for the screen-saver query")
  endif()
  target_sources(kuvra_platform_desktop PRIVATE
    ${_desktop_dir}/screen_saver_linux.cpp
    ${_desktop_dir}/superuser_linux.cpp
  )
  target_link_libraries(kuvra_platform_desktop PRIVATE Qt6::DBus X11::X11 X11::Xss)
endif()

target_include_directories(kuvra_platform_desktop PUBLIC "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(kuvra_platform_desktop
  PUBLIC kuvra_platform_core Qt6::Core Qt6::Gui Qt6::Widgets)

# The pane host's web engine side. Only kuvra-pane links Qt WebEngine: the window program
# stays free of it, and so of its memory while the window sits in the tray.
add_library(kuvra_pane_host STATIC ${_desktop_dir}/pane_host_server.cpp)
if(WIN32)
  target_sources(kuvra_pane_host PRIVATE ${_desktop_dir}/software_rendering_windows.cpp)
else()
  target_sources(kuvra_pane_host PRIVATE ${_desktop_dir}/software_rendering_linux.cpp)
endif()
target_link_libraries(kuvra_pane_host PUBLIC kuvra_platform_desktop Qt6::WebEngineWidgets)
