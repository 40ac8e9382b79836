# The time limit of every test, in one place: a test that hangs (a lost
# wake-up, a program that waits for input) fails after TEQIP_TEST_TIMEOUT
# seconds, naming itself, instead of holding the run until CI's limit.
#
# TEQIP_TEST_TIMEOUT_BASE is what one test may take natively: the slowest
# takes about a second.  Programs that run under an emulator or with the
# sanitizers are slower by a factor of their own: Wine starts a process in a
# second or more, qemu-user translates every instruction, the sanitizers
# check every access, and programs under valgrind take tens of times as
# long.  The result, TEQIP_TEST_TIMEOUT, goes on every test of the build
# tree: gtest_discover_tests hands it to the tests it lists
# (tests/CMakeLists.txt), and teqip_test_timeouts() below to the tests that
# add_test adds, at the end of each directory that adds some.  The test
# command's valgrind stage runs the tree's programs under valgrind itself,
# each whole, and bounds each by TEQIP_TEST_TIMEOUT_VALGRIND, which it reads
# from the cache.
set(TEQIP_TEST_TIMEOUT_BASE 60 CACHE STRING "Time limit of one test, natively, in seconds")
set(teqip_valgrind_factor 20)
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "valgrind")
  set(teqip_timeout_factor ${teqip_valgrind_factor})
elseif(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "qemu")
  set(teqip_timeout_factor 5)
elseif(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
  set(teqip_timeout_factor 3)
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(teqip_timeout_factor 3)
else()
  set(teqip_timeout_factor 1)
endif()
math(EXPR TEQIP_TEST_TIMEOUT "${TEQIP_TEST_TIMEOUT_BASE} * ${teqip_timeout_factor}")
math(EXPR teqip_valgrind_timeout "${TEQIP_TEST_TIMEOUT_BASE} * ${teqip_valgrind_factor}")
set(TEQIP_TEST_TIMEOUT_VALGRIND ${teqip_valgrind_timeout} CACHE INTERNAL
    "Time limit of one test program run whole under valgrind, in seconds")

# Sets TEQIP_TEST_TIMEOUT on every test of the current directory that has no
# time limit of its own (CMake before 3.28 sets test properties in the
# test's own directory only).
function(teqip_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_property(limit TEST "${test}" PROPERTY TIMEOUT)
    if(NOT limit)
      set_property(TEST "${test}" PROPERTY TIMEOUT ${TEQIP_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()
