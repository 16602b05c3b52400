# kuvra_add_test(NAME LABEL label SOURCES src... LIBS lib...): one GoogleTest executable,
# registered with CTest, every case carrying LABEL (unit, window, faults, e2e, packaging).
find_package(GTest REQUIRED)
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABEL}")
endfunction()
