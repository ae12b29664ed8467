// What a git started through qel.exe hands back on Windows: its whole 32-bit exit status
// (an NTSTATUS such as 0xC0000005 from a crash, not cut to a byte) under both start
// names, and no handle of qel's own besides the three standard ones; and a child that
// cannot start or outlives its deadline, as the platform layer reports it.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/windows_support.hpp"
#include "win_run.hpp"

namespace qel::wintest {
namespace {

constexpr uint32_t kAccessViolation = 0xC0000005;

// A profile whose configuration names the tests' probe as the real git.
class ThroughQel : public ::testing::Test {
 protected:
  ThroughQel() {
    profile_.write(".qel.yaml", "git:\n    path: " + built(QEL_PROBE_CHILD) +
                                    "\nremotes: []\nplugins: {}\nupdate:\n    disabled: true\n");
    profile_.setPath(systemPath());
    gitName_ = profile_.copy(built("qel"), "names\\git.exe");
  }

  ProcessResult viaQel(const std::vector<std::string>& args) const {
    return runProgram(built("qel"), args, profile_.environment());
  }
  ProcessResult viaGitName(const std::vector<std::string>& args) const {
    return runProgram(gitName_, args, profile_.environment());
  }

  Profile profile_;
  std::string gitName_;
};

TEST_F(ThroughQel, AnExitStatusAboveAByteReachesTheCallerWhole) {
  struct Case {
    std::vector<std::string> args;
    uint32_t status;
  };
  const std::vector<Case> cases = {
      {{"exit", "3"}, 3},
      {{"exit", "256"}, 256},
      {{"exit", "0xC0000005"}, kAccessViolation},
      {{"exit", "0xC000013A"}, 0xC000013A},  // ended by Ctrl+C
      {{"crash"}, kAccessViolation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    ProcessResult qel = viaQel(c.args);
    EXPECT_EQ(static_cast<uint32_t>(qel.status), c.status) << qel;
    EXPECT_EQ(qel.err, "");
    ProcessResult git = viaGitName(c.args);
    EXPECT_EQ(static_cast<uint32_t>(git.status), c.status) << git;
    EXPECT_EQ(git.err, "");
  }
}

TEST_F(ThroughQel, GitHoldsNoHandleOfQelsBesidesTheStandardOnes) {
  ProcessResult direct = runProgram(built(QEL_PROBE_CHILD), {"handles"}, profile_.environment());
  ASSERT_EQ(direct.out, "end\n") << "the probe holds handles of its own: " << direct;
  for (const auto& ran : {viaQel({"handles"}), viaGitName({"handles"})}) {
    EXPECT_EQ(ran.status, 0) << ran;
    EXPECT_EQ(ran.out, "end\n") << ran;
  }
}

// An inheritable handle the process holds while it starts a child: a file a library
// opened without care, say. The child must not get it.
TEST(WindowsChildHandles, OnlyTheStandardHandlesAreInherited) {
  testsupport::ScratchDir dir;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = ::CreateFileW(platform::win::widen(dir.join("open")).c_str(), GENERIC_WRITE, 0, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));

  ProcessResult ran = runProgram(built(QEL_PROBE_CHILD), {"handles"}, platform::environment());
  EXPECT_EQ(ran.status, 0) << ran;
  EXPECT_EQ(ran.out, "end\n");
  ::CloseHandle(file);
  ::CloseHandle(readEnd);
  ::CloseHandle(writeEnd);
}

TEST(WindowsChildHandles, ACrashedChildsStatusComesBackWhole) {
  ProcessResult crashed = runProgram(built(QEL_PROBE_CHILD), {"crash"}, platform::environment());
  EXPECT_EQ(static_cast<uint32_t>(crashed.status), kAccessViolation) << crashed;
}

// A file that the system will not start is reported under the call that refused it.
TEST(WindowsChildRun, AProgramTheSystemRefusesIsReportedUnderCreateProcess) {
  testsupport::ScratchDir dir;
  std::string notAProgram = dir.join("text.exe");
  ASSERT_TRUE(platform::writeFile(notAProgram, "just text\n").has_value());
  ProcessResult ran = runProgram(notAProgram, {}, platform::environment());
  EXPECT_EQ(ran.status, -1) << ran;
  EXPECT_EQ(ran.failure.rfind("CreateProcess " + notAProgram + ": ", 0), 0u) << ran.failure;
}

// A child that would never end is ended with its job once its deadline has passed.
TEST(WindowsChildRun, AChildPastItsDeadlineIsEnded) {
  platform::ProcessDescription spec;
  spec.program = built(QEL_PROBE_CHILD);
  spec.args = {"hang"};
  spec.deadline = std::chrono::milliseconds(200);
  auto ran = platform::runProcess(spec);
  ASSERT_FALSE(ran.has_value());
  EXPECT_TRUE(ran.error().is(platform::ErrDeadlinePassed)) << ran.error().message();
}

}  // namespace
}  // namespace qel::wintest
