// Command lines that are not the tool's own reach git for Windows unchanged: its output,
// errors and exit status become qel.exe's, every argument arrives as given, and standard
// input reaches git.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/windows_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using Args = std::vector<std::string>;

class Passthrough : public ::testing::Test {
 protected:
  Passthrough() {
    (void)platform::makeDirs(repo);
    sandbox.git(repo, {"init", "-q", "-b", "main"});
    sandbox.writeFile("repo/a.txt", "one\n");
    sandbox.git(repo, {"add", "a.txt"});
    sandbox.git(repo, {"commit", "-q", "-m", "first"});
  }

  WindowsSandbox sandbox;
  std::string repo = sandbox.path("repo");
};

TEST_F(Passthrough, OutputErrorsAndStatusAreGits) {
  sandbox.writeFile("repo/a.txt", "two\n");
  struct Case {
    Args args;
    std::string dir;
    int status;
  };
  const std::vector<Case> cases = {
      {{"--version"}, repo, 0},
      {{"log", "--format=%s %an"}, repo, 0},
      {{"diff", "--numstat"}, repo, 0},
      {{"rev-parse", "--show-toplevel"}, repo, 0},
      {{"diff", "--quiet"}, repo, 1},
      {{"rev-parse", "--verify", "-q", "nosuch"}, repo, 1},
      {{"rev-parse", "HEAD"}, sandbox.home(), 128},
      {{"no-such-command"}, repo, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    ProcessResult real = sandbox.runGit(c.args, {.workdir = c.dir});
    EXPECT_EQ(real.status, c.status) << real;
    expectSameAsGit(sandbox.run("git.exe", c.args, {.workdir = c.dir}), real);
  }
}

// The command line qel.exe builds for git.exe is split back into exactly these arguments.
TEST_F(Passthrough, ArgumentsArriveExactly) {
  const Args awkward = {"two words", "", "quote\"inside", "trailing\\", "back\\\"slash", "C:\\dir\\",
                        "tab\there", "na\xc3\xafve \xe2\x82\xac", "'single'", "%PATH%", "-"};
  Args args = {"rev-parse", "--sq-quote"};
  args.insert(args.end(), awkward.begin(), awkward.end());
  ProcessResult viaTool = sandbox.run("git.exe", args, {.workdir = repo});
  expectSameAsGit(viaTool, sandbox.runGit(args, {.workdir = repo}));
  EXPECT_THAT(viaTool.out, HasSubstr(" 'two words' '' 'quote\"inside' 'trailing\\' 'back\\\"slash' 'C:\\dir\\' "));
  EXPECT_THAT(viaTool.out, HasSubstr(" 'na\xc3\xafve \xe2\x82\xac' ''\\''single'\\''' '%PATH%' '-'\n"));

  // Stored and read back: a commit message and a configuration value.
  const std::string message = "subject \"quoted\" C:\\dir\\ na\xc3\xafve";
  sandbox.writeFile("repo/a.txt", "three\n");
  ASSERT_EQ(sandbox.run("git.exe", {"commit", "-q", "-a", "-m", message}, {.workdir = repo}).status, 0);
  EXPECT_EQ(sandbox.git(repo, {"log", "-1", "--format=%B"}), message + "\n\n");
  ASSERT_EQ(sandbox.run("git.exe", {"config", "test.value", " lead \\ \"q\" "}, {.workdir = repo}).status, 0);
  EXPECT_EQ(sandbox.git(repo, {"config", "test.value"}), " lead \\ \"q\" \n");
}

TEST_F(Passthrough, StandardInputReachesGit) {
  ProcessResult viaTool = sandbox.run("git.exe", {"hash-object", "--stdin"}, {.workdir = repo, .input = "hello\n"});
  ASSERT_EQ(viaTool.status, 0) << viaTool;
  EXPECT_EQ(viaTool.out, "ce013625030ba8dba906f756967f9e9ca394464a\n");
}

// Ctrl-C while git waits for more input ends git, and qel.exe ends with the status git
// ended with. The driver keeps git's input open until git has ended, so git ends by the
// Ctrl-C or not at all. (wine ends a program without a handler of its own with status 0
// on Ctrl-C, where Windows gives STATUS_CONTROL_C_EXIT; the comparison holds for either.)
TEST_F(Passthrough, GitEndedByCtrlCKeepsItsStatus) {
  const std::string driver = winePath(QEL_CTRL_C_DRIVER);
  auto pressed = [&](const std::string& program) {
    return runProgram(driver, {program, "cat-file", "--batch-check"}, sandbox.environment(), repo);
  };
  ProcessResult alone = pressed(windowsGitPath());
  ASSERT_EQ(alone.status, 0) << alone;
  EXPECT_THAT(alone.out, ::testing::StartsWith("status 0x")) << alone;
  ProcessResult viaTool = pressed(sandbox.link("git.exe"));
  ASSERT_EQ(viaTool.status, 0) << viaTool;
  EXPECT_EQ(viaTool.out, alone.out) << viaTool;
}

}  // namespace
}  // namespace qel::testing
