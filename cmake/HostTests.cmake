# The host-built tests of tests/wine, run by this tree's ctest against vorsum.com and vorcheck.com
# under Wine.
include(ExternalProject)

set(VORSUM_HOST_TESTS_DIR ${CMAKE_BINARY_DIR}/host-tests)
ExternalProject_Add(vorsum_host_tests
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/wine
  BINARY_DIR ${VORSUM_HOST_TESTS_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DVORSUM_BIN=$<TARGET_FILE:vorsum>
             -DVORCHECK_BIN=$<TARGET_FILE:vorcheck>
             -DVORSUM_LAUNCHER=${CMAKE_BINARY_DIR}/wine-run.sh
             -DVORSUM_CUT_BIN=$<TARGET_FILE:vorsum_cut_test>
             -DVORSUM_CONSOLE_PROBE=$<TARGET_FILE:vorsum_console_probe>
             -DVORSUM_PROGRESS_PROBE=$<TARGET_FILE:vorsum_progress_probe>
             -DVORCHECK_PROGRESS_PROBE=$<TARGET_FILE:vorcheck_progress_probe>
             -DVORSUM_TEST_RESULTS=${CMAKE_BINARY_DIR}/test-results
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS vorsum vorcheck vorsum_cut_test vorsum_console_probe vorsum_progress_probe
          vorcheck_progress_probe)

# Their tests join this tree's once built; before that, one test says what is missing.
file(WRITE ${CMAKE_BINARY_DIR}/host-tests.cmake "
if(EXISTS \"${VORSUM_HOST_TESTS_DIR}/CTestTestfile.cmake\")
  include(\"${VORSUM_HOST_TESTS_DIR}/CTestTestfile.cmake\")
else()
  add_test(wine.HostTestsNotBuilt \"${CMAKE_COMMAND}\" -E false)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/host-tests.cmake)
