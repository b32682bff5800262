# Run by ctest after the tests (CTestCustom.cmake in the build tree): prints why each skipped test
# did not run, from the GoogleTest reports the tests left in VORSUM_TEST_RESULTS, since ctest's own
# output names a skipped test without its reason. With CLEAR set, it empties the folder instead,
# before the tests, so that a report left from an earlier run is not shown. Never fails the run.
if(CLEAR)
  file(REMOVE_RECURSE "${VORSUM_TEST_RESULTS}")
  return()
endif()

file(GLOB_RECURSE reports "${VORSUM_TEST_RESULTS}/*.xml")
list(SORT reports)
set(lines "")
foreach(report IN LISTS reports)
  # Each report is named after its test as ctest names it (a parameterized one in a subfolder).
  file(RELATIVE_PATH test "${VORSUM_TEST_RESULTS}" "${report}")
  string(REGEX REPLACE "\\.xml$" "" test "${test}")
  file(READ "${report}" xml)
  # A semicolon would split the list of matches: every entity ends in one.
  string(REPLACE ";" "|semicolon|" xml "${xml}")
  # A skipped test's element holds its <skipped> element first.
  string(REGEX MATCHALL "<testcase [^>]*>[ \t\r\n]*<skipped message=\"[^\"]*\"" cases "${xml}")
  foreach(case IN LISTS cases)
    string(REGEX MATCH "<skipped message=\"([^\"]*)\"" _ "${case}")
    set(why "${CMAKE_MATCH_1}")
    # The message is "file:line", a line end and the test's reason, escaped as XML.
    string(REPLACE "|semicolon|" ";" why "${why}")
    string(REGEX REPLACE "^[^&]*&#x0A;" "" why "${why}")
    string(REPLACE "&#x0A;" " " why "${why}")
    string(REPLACE "&quot;" "\"" why "${why}")
    string(REPLACE "&apos;" "'" why "${why}")
    string(REPLACE "&lt;" "<" why "${why}")
    string(REPLACE "&gt;" ">" why "${why}")
    string(REPLACE "&amp;" "&" why "${why}")
    string(STRIP "${why}" why)
    string(APPEND lines "  ${test}: ${why}\n")
  endforeach()
endforeach()
if(lines)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "\nWhy the skipped tests did not run:\n${lines}")
endif()
