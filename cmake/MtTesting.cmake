# mt_add_gtest(<target> LABEL <label> SOURCES <files...> [LIBS <targets...>]
#              [POSTGRES] [GUI])
# Builds one GoogleTest binary and registers each of its tests with CTest,
# labelled by library. POSTGRES makes every test of the binary require the
# throwaway PostgreSQL server fixture (see testsupport/). GUI runs the binary
# on Qt's offscreen platform.
#
# Tests learn where the sources, the build tree and the server are from
# testsupport (compile-time paths), never from the user's environment. Every
# test process runs through MT_TEST_LAUNCHER, which gives it a home and XDG
# folders of its own (cmake/mt-test-home); a test added with add_test puts
# ${MT_TEST_LAUNCHER} before its command.
#
# Parameterised suites name their cases with a name generator; the CTest
# names leave out GoogleTest's printed parameter values (NO_PRETTY_VALUES),
# which for a struct are its bytes and change from run to run.
include(GoogleTest)

set(MT_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/mt-test-home ${CMAKE_BINARY_DIR}/test-homes
    CACHE INTERNAL "")

# The server's Unix socket lives here; /tmp keeps the socket path short
# whatever the depth of the build tree.
string(MD5 _mt_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_mt_build_hash}" 0 10 _mt_build_hash)
set(MT_PG_FIXTURE_DIR "/tmp/mtpg-${_mt_build_hash}" CACHE INTERNAL "")

function(mt_add_gtest target)
  cmake_parse_arguments(ARG "POSTGRES;GUI" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${MT_TEST_LAUNCHER}")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_GUI)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  set(props LABELS ${ARG_LABEL})
  if(ARG_POSTGRES)
    list(APPEND props FIXTURES_REQUIRED postgres)
  endif()
  if(ARG_GUI)
    list(APPEND props ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES ${props} TIMEOUT 300)
endfunction()
