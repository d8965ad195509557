# Run after a test program links: lists its cases and writes one ctest entry per
# GoogleTest suite, so a suite runs in one process (--gtest_filter=Suite.*) rather
# than one process per case. A failing entry's output names the failed cases.
# Inputs (-D): EXE, PROGRAM (the target's name), CTEST_FILE, PROPERTIES (a list of
# property/value pairs for every entry), CASE_TIMEOUT (seconds a case may take), TIMEOUT
# (seconds the listing may take).
execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT ${TIMEOUT})
if(NOT rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# Suite lines start in column one and end with a dot (typed suites add "  # TypeParam = ...");
# case lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND suites)
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()

set(props "")
foreach(p IN LISTS PROPERTIES)
  string(APPEND props " [==[${p}]==]")
endforeach()

set(out "")
foreach(suite IN LISTS suites)
  set(name "${PROGRAM}:${suite}")
  string(APPEND out "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  # Each case keeps its own time limit: the suite gets their sum.
  set(cases ${cases_${suite}})
  if(cases LESS 1)
    set(cases 1)
  endif()
  math(EXPR timeout "${CASE_TIMEOUT} * ${cases}")
  string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES${props} TIMEOUT ${timeout})\n")
  # The suites that run the bridge between a mixer and the program use its per-user shared
  # memory objects and socket, which are one per user as the device library finds them: they
  # run one at a time.
  if(suite MATCHES "^(BridgeServer|OtherDevice|DeviceObject|DeviceLibrary|DeviceModeProgram|StartupScenario)")
    string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES RESOURCE_LOCK bridge)\n")
  endif()
  if(suite MATCHES "^DISABLED_")
    string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${out}")
