# Run by CTest before the tests (cmake/QvModule.cmake, qv_test): lists the
# test program's GoogleTest suites and writes one CTest test per suite into
# QV_SUITES_FILE. A suite runs in one process of its own: its tests share
# what its fixture sets up once, and the program's start is paid once per
# suite rather than once per test (the shuffled run checks that no test
# lives on what another left behind).
#
# Expects QV_TEST_PROGRAM, QV_TEST_NAME, QV_TEST_LAUNCHER (a list: env(1) and
# its settings), QV_TEST_LABELS and QV_SUITES_FILE.
execute_process(
  COMMAND ${QV_TEST_LAUNCHER} "${QV_TEST_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result
  TIMEOUT 120)
if(NOT _result EQUAL 0)
  # A program that cannot list its tests is one failing test, so that the
  # failure shows in the results rather than as a missing suite.
  file(WRITE "${QV_SUITES_FILE}"
    "add_test([==[${QV_TEST_NAME}.list]==] ${QV_TEST_LAUNCHER} [==[${QV_TEST_PROGRAM}]==] --gtest_list_tests)\n"
    "set_tests_properties([==[${QV_TEST_NAME}.list]==] PROPERTIES WILL_FAIL FALSE)\n")
  return()
endif()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_out "")
foreach(_line IN LISTS _lines)
  # Suite lines start in the first column and end with "." (a comment with
  # the type parameter may follow); test lines are indented.
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(_test "${QV_TEST_NAME}.${_suite}")
    set(_launch "")
    foreach(_part IN LISTS QV_TEST_LAUNCHER)
      string(APPEND _launch " [==[${_part}]==]")
    endforeach()
    string(APPEND _out
      "add_test([==[${_test}]==]${_launch} [==[${QV_TEST_PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_test}]==] PROPERTIES LABELS [==[${QV_TEST_LABELS}]==])\n")
    list(FIND QV_SERIAL_SUITES "${_suite}" _serial)
    if(NOT _serial EQUAL -1)
      string(APPEND _out "set_tests_properties([==[${_test}]==] PROPERTIES RUN_SERIAL TRUE)\n")
    endif()
  endif()
endforeach()
file(WRITE "${QV_SUITES_FILE}" "${_out}")
