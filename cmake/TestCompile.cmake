# How the test executables are compiled: without optimisation (the tests' own code is not
# what the suite measures, and -O2 doubles its compile time; the libraries under test keep
# the build type's flags), and sharing one precompiled header of the heavy third-party and
# standard headers, built once by qel_testsupport and reused by every test target. Reuse
# needs the same compile options and definitions in every test target, which is why they
# are all set here, on each target alike.
option(QEL_TEST_PCH "Share one precompiled header among the test targets" ON)

set(QEL_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <fmt/format.h> <tl/expected.hpp>
  <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <memory> <optional>
  <sstream> <string> <string_view> <thread> <utility> <vector>)

# ccache can cache a compilation that uses a precompiled header only when told to accept
# one (and, for g++, to see through it when preprocessing); the environment says so for
# these targets alone, leaving the user's ccache configuration untouched.
set(QEL_TEST_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
set(QEL_TEST_CCACHE_OPTIONS "")
if(QEL_TEST_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(QEL_TEST_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(QEL_TEST_CCACHE_OPTIONS -fpch-preprocess)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(QEL_TEST_CCACHE_OPTIONS -Xclang -fno-pch-timestamp)
  endif()
endif()

# The compile settings every test target shares; `owner` is the target that builds the
# precompiled header, the others reuse it.
function(qel_test_compile target owner)
  # Where the build type asks for debug information, the tests get line tables only: enough
  # for a backtrace, and their compile and link take less.
  target_compile_options(${target} PRIVATE -O0 $<$<CONFIG:Debug,RelWithDebInfo>:-g1> ${QEL_TEST_CCACHE_OPTIONS})
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QEL_TEST_LAUNCHER}")
  if(NOT QEL_TEST_PCH)
    return()
  endif()
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${QEL_TEST_PCH_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
