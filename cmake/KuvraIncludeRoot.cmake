# kuvra_include_root(target): makes the folder of the current CMakeLists.txt the one place from
# which `target` and whatever links it include its headers, by the folder's path under src/
# ("chart/slot_map.h", "panes/host/pane_rules.h").
#
# Each library folder gets a folder of its own in the build tree holding a single symbolic link
# to it, named as the folder is named under src/ (build/include-roots/chart/chart -> src/chart);
# that folder, not src/, is the library's public include directory. A target therefore sees the
# headers of the libraries it links and no others: an include across the layers that the
# CMakeLists do not list fails to compile, on every build of this tree, the cross builds too.
# Where the build host cannot make symbolic links (Windows without the right to), src/ is the
# root, as before, and the layers go unchecked on that host.
function(kuvra_include_root target)
  file(RELATIVE_PATH _folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(_root "${PROJECT_BINARY_DIR}/include-roots/${_folder}")
  set(_link "${_root}/${_folder}")
  set(_target "")
  if(IS_SYMLINK "${_link}")
    file(READ_SYMLINK "${_link}" _target)
  endif()
  if(NOT _target STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    file(REMOVE "${_link}")
    get_filename_component(_parent "${_link}" DIRECTORY)
    file(MAKE_DIRECTORY "${_parent}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${_link}" RESULT _made SYMBOLIC)
    if(NOT _made EQUAL 0)
      message(STATUS "Include roots: no symbolic link (${_made}); ${target} includes from src/")
      set(_root "${PROJECT_SOURCE_DIR}/src")
    endif()
  endif()
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${_root}>")
endfunction()
