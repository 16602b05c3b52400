# kuvra_add_test(NAME LABEL label SOURCES src... LIBS lib...): one GoogleTest executable,
# registered with CTest, every case carrying LABEL (unit, window, faults, e2e, packaging).

# GoogleTest comes from the installed package, or, for a cross build, is compiled from the
# sources Debian's googletest package puts in /usr/src/googletest.
set(KUVRA_GTEST_SOURCE_DIR "" CACHE PATH "GoogleTest sources to build instead of the installed package")
if(CMAKE_CROSSCOMPILING AND NOT KUVRA_GTEST_SOURCE_DIR)
  set(KUVRA_GTEST_SOURCE_DIR /usr/src/googletest)
endif()
if(KUVRA_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${KUVRA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Recent sources name their targets GTest::gtest and so on themselves; older ones do not.
  foreach(_target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_target})
      add_library(GTest::${_target} ALIAS ${_target})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(kuvra_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "kuvra_add_test(${name}): every test needs a LABEL")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kuvra_test_support
                        GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(CMAKE_CROSSCOMPILING)
    # One process per executable: starting a program under an emulator costs far more than a case.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}")
  elseif(KUVRA_SANITIZE)
    # Some tests preload libfaketime into the programs they start, ahead of the sanitizer's
    # runtime, which then refuses to start unless told that the order is intended.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABEL}"
                         ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABEL}")
  endif()
endfunction()

# The desktop tests run side by side, each on its own X server, bus, home and folder. Each takes
# KUVRA_DESKTOP_SLOTS slots of the "desktop" resource; the resource file written here has one
# slot a logical core, so that about a third as many desktops as cores run at once. The test
# command hands it to ctest (--resource-spec-file); a ctest run without it runs them unbounded.
cmake_host_system_information(RESULT _kuvra_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(KUVRA_DESKTOP_SLOTS 3 CACHE STRING "Slots of the desktop resource that one desktop test takes")
set(KUVRA_RESOURCE_SPEC_FILE "${CMAKE_BINARY_DIR}/kuvra-resources.json")
file(WRITE "${KUVRA_RESOURCE_SPEC_FILE}"
  "{\"version\": {\"major\": 1, \"minor\": 0},\n"
  " \"local\": [{\"desktop\": [{\"id\": \"cores\", \"slots\": ${_kuvra_cores}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE "${KUVRA_RESOURCE_SPEC_FILE}")

function(kuvra_desktop_test name)
  set_property(TEST ${name} PROPERTY RESOURCE_GROUPS "desktop:${KUVRA_DESKTOP_SLOTS}")
  if(TARGET kuvra-logind-stand-in)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                 "E2E_LOGIND_STAND_IN=$<TARGET_FILE:kuvra-logind-stand-in>")
  endif()
endfunction()
