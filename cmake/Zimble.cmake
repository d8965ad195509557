# ZIMBLE_UNITY (off by default, on in tools/test) compiles a target's sources in batches, so
# shared headers are read once a batch. Names at file scope (anonymous namespaces, statics) must
# differ between the sources of one target: a clash is a compile error in the batch.
set(ZIMBLE_UNITY_BATCH 32 CACHE STRING "Sources per unity batch")

# TEST: a test program (GCC's subobject-linkage warning is meant for headers, and a fixture in an
# anonymous namespace is in the batch's main file only in name).
function(zimble_compile_speedups target)
  cmake_parse_arguments(ZC "TEST" "" "" ${ARGN})
  if(NOT ZIMBLE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZIMBLE_UNITY_BATCH})
  if(ZC_TEST)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A plug-in's C++ objects carry the plug-in's own type information, not ours, so UBSan's
# virtual-pointer check stops the first call into them ("member call on address ... which does
# not point to an object of type ..."). Targets whose sources call into plug-in objects are built
# without that one check; the rest of -fsanitize=undefined stays on.
function(zimble_plugin_boundary target)
  if(ZIMBLE_SANITIZE MATCHES "undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()

# One static library per subsystem: every .cpp under the folder is a source.
function(zimble_library name)
  cmake_parse_arguments(ZL "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A program's entry point (*_main.cpp) stays out of the library.
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(srcs)
    add_library(zimble_${name} STATIC ${srcs})
    target_include_directories(zimble_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(zimble_${name} PUBLIC ${ZL_DEPS})
    zimble_compile_speedups(zimble_${name})
  else()
    add_library(zimble_${name} INTERFACE)
    target_include_directories(zimble_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(zimble_${name} INTERFACE ${ZL_DEPS})
  endif()
endfunction()

# A libFuzzer program (ZIMBLE_FUZZ, clang only) from one entry source over a library.
function(zimble_fuzz_target name source library)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${library})
endfunction()

# One test program per subsystem from tests/<name>/*_test.cpp; files named
# *_mt_test.cpp (threads, locks, workers) form a second program labelled
# "threaded", the set that also runs under ThreadSanitizer. DIR names the
# folder under tests/ when it is not the name (modules/audio for modules_audio).
function(zimble_tests name)
  # SUPPORT names further test folders whose support/*.cpp the programs also build.
  # JACK_THREADED: the folder's JACK tests (*_jack_test.cpp, MIDI through the server's threads)
  # are threaded tests too, labelled "threaded" (in place of the folder's name).
  cmake_parse_arguments(ZT "JACK_THREADED" "DIR;LOCK" "DEPS;SUPPORT" ${ARGN})
  if(NOT ZT_DIR)
    set(ZT_DIR ${name})
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ZT_DIR})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB mt CONFIGURE_DEPENDS ${dir}/*_mt_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  foreach(extra ${ZT_SUPPORT})
    file(GLOB extra_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${extra}/support/*.cpp)
    list(APPEND support ${extra_support})
  endforeach()
  # Tests that talk to a JACK server go in programs of their own that never run beside
  # another JACK test (ctest's lock "jack"), so the rest of the folder stays parallel. The
  # threaded ones (*_jack_mt_test.cpp) are labelled "threaded" like the other threaded tests.
  file(GLOB jack CONFIGURE_DEPENDS ${dir}/*_jack_test.cpp)
  file(GLOB jack_mt CONFIGURE_DEPENDS ${dir}/*_jack_mt_test.cpp)
  # Long runs (*_slow_test.cpp) form a program labelled "slow" (a quick run leaves them out with
  # ctest -LE slow).
  file(GLOB slow CONFIGURE_DEPENDS ${dir}/*_slow_test.cpp)
  set(plain ${all})
  if(slow)
    list(REMOVE_ITEM plain ${slow})
  endif()
  if(mt)
    list(REMOVE_ITEM plain ${mt})
  endif()
  if(jack)
    list(REMOVE_ITEM plain ${jack})
  endif()
  if(jack_mt)
    list(REMOVE_ITEM plain ${jack_mt})
    list(REMOVE_ITEM mt ${jack_mt})
  endif()
  foreach(kind plain mt jack jack_mt slow)
    if(NOT ${kind})
      continue()
    endif()
    set(lock ${ZT_LOCK})
    if(kind STREQUAL "mt")
      set(exe ${name}_mt_tests)
      set(labels "threaded")
    elseif(kind STREQUAL "jack")
      set(exe ${name}_jack_tests)
      set(labels "${name}")
      if(ZT_JACK_THREADED)
        set(labels "threaded")
      endif()
      set(lock jack)
    elseif(kind STREQUAL "jack_mt")
      set(exe ${name}_jack_mt_tests)
      set(labels "threaded")
      set(lock jack)
    elseif(kind STREQUAL "slow")
      set(exe ${name}_slow_tests)
      set(labels "slow")
    else()
      set(exe ${name}_tests)
      set(labels "${name}")
    endif()
    # Every test program keeps what the machine shares between a user's processes (shared
    # memory, IPC, ports, the settings and runtime folders) to itself: two runs of the suite on
    # one machine never meet.
    set(own_state ${PROJECT_SOURCE_DIR}/tests/support/own_machine_state.cpp)
    set(sources ${${kind}} ${support} ${own_state})
    add_executable(${exe} ${sources})
    # Plain system calls by their global names, outside any batch of the program's sources.
    set_source_files_properties(${own_state} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${dir})
    target_link_libraries(${exe} PRIVATE ${ZT_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    if(ZIMBLE_TEST_OPT)
      target_compile_options(${exe} PRIVATE ${ZIMBLE_TEST_OPT})
    endif()
    zimble_compile_speedups(${exe} TEST)
    # LOCK names a resource (a server, a device) the tests must not share at once.
    set(props LABELS "${labels}")
    if(lock)
      list(APPEND props RESOURCE_LOCK ${lock})
      # A JACK server runs to a deadline: its suite counts as two parallel slots.
      if(lock STREQUAL "jack")
        list(APPEND props PROCESSORS 2)
      endif()
    endif()
    # Started first in a fresh build folder (ctest has no times of earlier runs there): the JACK
    # suites run one after another, and the real program's and the long suites take the longest,
    # so left to the end they keep the run going on alone.
    if(lock STREQUAL "jack")
      list(APPEND props COST 100)
    elseif(kind STREQUAL "slow" OR name STREQUAL "app")
      list(APPEND props COST 50)
    endif()
    zimble_suite_tests(${exe} CASE_TIMEOUT 300 PROPERTIES ${props})
    if(kind STREQUAL "mt" OR kind STREQUAL "jack_mt" OR (kind STREQUAL "jack" AND ZT_JACK_THREADED))
      add_dependencies(threaded_tests ${exe})
    endif()
  endforeach()
endfunction()

# One ctest entry per GoogleTest suite of the program, found when it links
# (cmake/ZimbleSuites.cmake); the entries carry the properties given and a time limit of
# CASE_TIMEOUT seconds per case.
set(ZIMBLE_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZimbleSuites.cmake)
function(zimble_suite_tests exe)
  cmake_parse_arguments(ZS "" "CASE_TIMEOUT" "PROPERTIES" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${exe}")
  list(APPEND ZS_PROPERTIES WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  add_custom_command(TARGET ${exe} POST_BUILD
    BYPRODUCTS "${base}_suites.cmake"
    COMMAND "${CMAKE_COMMAND}" -D "EXE=$<TARGET_FILE:${exe}>" -D "PROGRAM=${exe}"
            -D "CTEST_FILE=${base}_suites.cmake" -D "PROPERTIES=${ZS_PROPERTIES}"
            -D "CASE_TIMEOUT=${ZS_CASE_TIMEOUT}" -D TIMEOUT=60
            -P "${ZIMBLE_SUITES_SCRIPT}"
    VERBATIM)
  file(WRITE "${base}_include.cmake"
    "if(EXISTS \"${base}_suites.cmake\")\n"
    "  include(\"${base}_suites.cmake\")\n"
    "else()\n"
    "  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
