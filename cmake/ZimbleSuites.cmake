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

# The properties every entry gets, but the resource locks, which a suite may add to.
set(props "")
set(locks "")
set(next "")
foreach(p IN LISTS PROPERTIES)
  if(next STREQUAL "lock")
    list(APPEND locks "${p}")
    set(next "")
  elseif(p STREQUAL "RESOURCE_LOCK")
    set(next "lock")
  else()
    string(APPEND props " [==[${p}]==]")
  endif()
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
  # The suites that run the bridge between a mixer and the program use its per-user shared
  # memory objects, one per user as the device library finds them. Each test program has a
  # /dev/shm of its own where the machine lets it make one; where it does not, these suites
  # would meet there: they run one at a time, keeping the locks their program's entries hold.
  set(suite_locks ${locks})
  if(suite MATCHES "^(BridgeServer|OtherDevice|DeviceObject|DeviceLibrary|DeviceModeProgram|StartupScenario)")
    list(APPEND suite_locks bridge)
  endif()
  set(lock_props "")
  if(suite_locks)
    set(lock_props " RESOURCE_LOCK [==[${suite_locks}]==]")
  endif()
  # A suite that loads every core itself ("...UnderLoad") runs alone: a suite beside it would
  # share its load, and it would share theirs.
  set(serial_props "")
  if(suite MATCHES "UnderLoad$")
    set(serial_props " RUN_SERIAL TRUE")
  endif()
  string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES${props}${lock_props}${serial_props} TIMEOUT ${timeout})\n")
  if(suite MATCHES "^DISABLED_")
    string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${out}")
