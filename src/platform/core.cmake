# Standard C++ services of the core: the local clock, files and the choice of the application
# folder. One implementation file per OS.
add_library(kuvra_platform_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_folder_choice.cpp
)
if(WIN32)
  target_sources(kuvra_platform_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/clock_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_system_windows.cpp
  )
else()
  target_sources(kuvra_platform_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/clock_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_system_posix.cpp
  )
endif()
target_include_directories(kuvra_platform_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
