# The Windows build's tests, run under wine through CTest's cross-compiling emulator.
# Only unit tests that need neither git nor a POSIX shell build here: the files listed per
# module below, and the Windows platform tests in this folder.
set(support ${CMAKE_CURRENT_SOURCE_DIR}/support)
add_library(qel_testsupport STATIC ${support}/empty.cpp ${support}/corvan_server_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/corvan_server_windows.cpp)
target_link_libraries(qel_testsupport PUBLIC qel_platform GTest::gtest)
target_include_directories(qel_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(qel_testsupport PUBLIC QEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

set(QEL_WINDOWS_UNIT_TESTS
  base/text_test.cpp cache/timestamp_test.cpp cache/version_test.cpp
  cli/execute_test.cpp cli/flags_test.cpp
  flows/commit_args_test.cpp install/installer_block_test.cpp
  config/layout_test.cpp config/parse_test.cpp config/remote_test.cpp config/value_test.cpp
  corvan/decode_test.cpp corvan/transport_test.cpp corvan/v1_client_test.cpp corvan/v2_client_test.cpp
  git/config_listing_test.cpp git/numstat_test.cpp git/url_test.cpp
  httplib/client_test.cpp httplib/trace_test.cpp httplib/url_test.cpp
  ignore/glob_test.cpp ignore/match_test.cpp ignore/parse_test.cpp ignore/rule_test.cpp
  meta/checksum_test.cpp meta/semver_test.cpp
  validators/exclusion_test.cpp validators/allowed_user_test.cpp)

# HTTPS against the test authority cannot be shown under wine: curl's Schannel does not
# match the certificate's IP address when it checks against a CA file, and wine's chain
# engine reports the private chain as partial. It is on the list for a real Windows machine.
set(QEL_WINE_SKIP_httplib --gtest_filter=-HTTPClient.VerifiesCertificatesAndTrustsTheAuthorityNamedBySslCertFile)
set(QEL_WINE_SKIP_corvan --gtest_filter=-Transport.*)

set(modules "")
foreach(file ${QEL_WINDOWS_UNIT_TESTS})
  get_filename_component(module ${file} DIRECTORY)
  list(APPEND modules ${module})
  list(APPEND sources_${module} ${CMAKE_CURRENT_SOURCE_DIR}/unit/${file})
endforeach()
list(REMOVE_DUPLICATES modules)
foreach(module ${modules})
  add_executable(${module}_test ${sources_${module}})
  target_link_libraries(${module}_test PRIVATE qel_${module} qel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME unit.${module} COMMAND ${module}_test ${QEL_WINE_SKIP_${module}})
endforeach()

# The local Corvan servers run on the build machine for the whole run; the tests that talk
# to them find their folder through QEL_TEST_SERVER_DIR (see support/corvan_server_windows.cpp).
set(server_dir ${CMAKE_BINARY_DIR}/test-servers)
set(fixture ${CMAKE_CURRENT_SOURCE_DIR}/windows/server-fixture)
add_test(NAME windows.servers.start COMMAND ${fixture} start ${server_dir})
add_test(NAME windows.servers.stop COMMAND ${fixture} stop ${server_dir})
set_tests_properties(windows.servers.start PROPERTIES FIXTURES_SETUP corvan_servers)
set_tests_properties(windows.servers.stop PROPERTIES FIXTURES_CLEANUP corvan_servers)
foreach(module httplib corvan)
  set_tests_properties(unit.${module} PROPERTIES
    FIXTURES_REQUIRED corvan_servers RESOURCE_LOCK corvan_servers
    ENVIRONMENT QEL_TEST_SERVER_DIR=${server_dir})
endforeach()

# A program that writes its arguments and environment where the tests ask, so that
# the tests see what a child started by the platform layer received.
add_executable(qel_record_child ${CMAKE_CURRENT_SOURCE_DIR}/windows/record_child.cpp)
target_link_options(qel_record_child PRIVATE -municode)

file(GLOB windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*_test.cpp)
add_executable(windows_platform_test ${windows_sources})
target_link_libraries(windows_platform_test PRIVATE qel_platform qel_testsupport GTest::gtest GTest::gtest_main)
target_compile_definitions(windows_platform_test PRIVATE
  QEL_RECORD_CHILD="$<TARGET_FILE_NAME:qel_record_child>")
add_dependencies(windows_platform_test qel_record_child)
add_test(NAME windows.platform COMMAND windows_platform_test)

# git for Windows starts credential helpers and local transports through `sh -c`; under
# wine there is no Windows shell, so a stand-in that knows git's simple command lines is
# put on the search path of the end-to-end tests, alone in its folder.
add_executable(qel_sh_standin ${CMAKE_CURRENT_SOURCE_DIR}/windows/sh_standin.cpp)
target_link_libraries(qel_sh_standin PRIVATE qel_platform)
target_link_options(qel_sh_standin PRIVATE -municode)
target_include_directories(qel_sh_standin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set_target_properties(qel_sh_standin PROPERTIES OUTPUT_NAME sh RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/sh)
add_executable(qel_plugin_standin ${CMAKE_CURRENT_SOURCE_DIR}/windows/plugin_standin.cpp)
add_executable(qel_ctrl_c_driver ${CMAKE_CURRENT_SOURCE_DIR}/windows/ctrl_c_driver.cpp)
target_link_options(qel_ctrl_c_driver PRIVATE -municode)
target_include_directories(qel_ctrl_c_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
add_executable(qel_editor_start ${CMAKE_CURRENT_SOURCE_DIR}/windows/editor_start.cpp)
target_link_options(qel_editor_start PRIVATE -municode)
target_include_directories(qel_editor_start PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)

# qel.exe in front of the git for Windows built by scripts/build-windows-git
# (QEL_WINDOWS_GIT names its folder), against the local Corvan test server.
set(QEL_WINDOWS_GIT "" CACHE PATH "git for Windows built by scripts/build-windows-git (empty: no end-to-end tests)")
if(QEL_WINDOWS_GIT)
  file(GLOB windows_e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/e2e/*_test.cpp)
  add_executable(windows_e2e_test ${windows_e2e_sources}
    ${CMAKE_CURRENT_SOURCE_DIR}/support/qel_process.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/run_program.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/windows_sandbox.cpp)
  target_include_directories(windows_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
  target_link_libraries(windows_e2e_test PRIVATE qel_meta qel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(windows_e2e_test PRIVATE
    QEL_BINARY="$<TARGET_FILE:qel>" QEL_WINDOWS_GIT="${QEL_WINDOWS_GIT}"
    QEL_SH_DIR="$<TARGET_FILE_DIR:qel_sh_standin>"
    QEL_PLUGIN_STANDIN="$<TARGET_FILE:qel_plugin_standin>"
    QEL_RECORD_CHILD="$<TARGET_FILE:qel_record_child>"
    QEL_CTRL_C_DRIVER="$<TARGET_FILE:qel_ctrl_c_driver>"
    QEL_EDITOR_START="$<TARGET_FILE:qel_editor_start>")
  add_dependencies(windows_e2e_test qel qel_sh_standin qel_plugin_standin qel_record_child qel_ctrl_c_driver
    qel_editor_start)
  add_test(NAME windows.e2e COMMAND windows_e2e_test)
  set_tests_properties(windows.e2e PROPERTIES
    FIXTURES_REQUIRED corvan_servers RESOURCE_LOCK corvan_servers
    ENVIRONMENT QEL_TEST_SERVER_DIR=${server_dir})
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/windows/install/InstallTests.cmake)
