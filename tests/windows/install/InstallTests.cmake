# The installer, the self-update and what a git started through qel.exe hands back,
# end to end under wine with the built qel.exe and qel-stamp.exe. Included by
# WindowsTests.cmake, whose server fixture the update tests use.
set(install_tests ${CMAKE_CURRENT_LIST_DIR})

# The git for Windows built for these tests (QEL_WINDOWS_GIT names its folder), when
# there is one; the tests that need it are skipped without it.
if(NOT DEFINED QEL_WINDOWS_GIT)
  set(QEL_WINDOWS_GIT "$ENV{QEL_WINDOWS_GIT}" CACHE PATH "git for Windows built by scripts/build-windows-git")
endif()

# Stands where git would run: ends with a given status, crashes, or lists its handles.
add_executable(qel_probe_child ${install_tests}/probe_child.cpp)
target_link_options(qel_probe_child PRIVATE -municode)

add_executable(windows_install_test ${install_tests}/installer_test.cpp ${install_tests}/update_test.cpp
  ${install_tests}/exit_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/run_program.cpp)
target_link_libraries(windows_install_test PRIVATE qel_platform qel_meta qel_testsupport
  GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_definitions(windows_install_test PRIVATE
  QEL_PROBE_CHILD="$<TARGET_FILE_BASE_NAME:qel_probe_child>"
  QEL_WINDOWS_GIT="${QEL_WINDOWS_GIT}")
add_dependencies(windows_install_test qel qel-stamp qel_probe_child)
if(TARGET qel_sh_standin)
  target_compile_definitions(windows_install_test PRIVATE QEL_SH_DIR="$<TARGET_FILE_DIR:qel_sh_standin>")
  add_dependencies(windows_install_test qel_sh_standin)
endif()
add_test(NAME windows.install COMMAND windows_install_test)
set_tests_properties(windows.install PROPERTIES
  FIXTURES_REQUIRED corvan_servers RESOURCE_LOCK corvan_servers
  ENVIRONMENT QEL_TEST_SERVER_DIR=${server_dir})
