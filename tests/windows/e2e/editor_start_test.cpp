// qel.exe started as editors, IDEs and graphical git clients start git: without a console
// of its own (CREATE_NO_WINDOW, DETACHED_PROCESS), input from NUL, output through pipes.
// Such a start is an ordinary one; only a start by the desktop shell gets the message for
// a double click.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flow_sandbox.hpp"
#include "support/flow_scenarios.hpp"
#include "support/windows_flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kDesktopMessage[] = "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n";
const std::vector<std::string> kEditorModes = {"no-window", "detached"};

// program started by the launcher (a copy of it under launcherName, when one is given).
ProcessResult startedAs(const WindowsSandbox& sandbox, const std::string& mode, const std::string& program,
                        const std::vector<std::string>& args, const std::string& workdir,
                        const std::string& launcherName = {}) {
  std::string launcher = winePath(QEL_EDITOR_START);
  if (!launcherName.empty()) {
    const std::string copy = sandbox.path("shell/" + launcherName);
    if (!platform::exists(copy)) {
      auto bytes = platform::readFile(launcher);
      EXPECT_TRUE(bytes && platform::makeDirs(sandbox.path("shell")) && platform::writeFile(copy, *bytes, 0755));
    }
    launcher = copy;
  }
  std::vector<std::string> line = {mode, program};
  line.insert(line.end(), args.begin(), args.end());
  return runProgram(launcher, line, sandbox.environment(), workdir);
}

void expectSameAnswer(const ProcessResult& editor, const ProcessResult& plain) {
  EXPECT_EQ(editor.status, plain.status) << editor;
  EXPECT_EQ(editor.out, plain.out);
  EXPECT_EQ(editor.err, plain.err);
  EXPECT_THAT(editor.out + editor.err, Not(HasSubstr("This is a command line tool.")));
}

struct Start {
  std::string name;
  std::vector<std::string> args;
};

TEST(EditorStart, AnswersAsAnOrdinaryStartForEveryStartName) {
  WindowsFlowSandbox f;
  const std::vector<Start> starts = {
      {"git.exe", {"version"}},
      {"git.exe", {"status", "--short"}},
      {"git.exe", {"rev-parse", "--abbrev-ref", "HEAD"}},
      {"git-credential-qel.exe", {"get"}},
      {"qel.exe", {"version"}},
  };
  for (const auto& start : starts) {
    const ProcessResult plain = f.sandbox.run(start.name, start.args, {.workdir = f.work});
    for (const auto& mode : kEditorModes) {
      SCOPED_TRACE(start.name + " " + start.args.front() + " " + mode);
      expectSameAnswer(startedAs(f.sandbox, mode, f.sandbox.link(start.name), start.args, f.work), plain);
    }
  }
  // git's own answer, too, where the stand-in hands the command line on.
  const ProcessResult real = f.sandbox.runGit({"status", "--short"}, {.workdir = f.work});
  expectSameAsGit(startedAs(f.sandbox, "no-window", f.sandbox.link("git.exe"), {"status", "--short"}, f.work), real);
}

TEST(EditorStart, RoutedFetchAndCheckedCommitRunAsFromAConsole) {
  WindowsFlowSandbox f;
  const std::string git = f.sandbox.link("git.exe");
  for (const auto& mode : kEditorModes) {
    SCOPED_TRACE(mode);
    f.takeRequests("git");
    ProcessResult fetch = startedAs(f.sandbox, mode, git, {"fetch", "origin"}, f.work);
    EXPECT_EQ(fetch.status, 0) << fetch;
    expectRoutedRequests(f.takeRequests("git"));

    f.settings({{"commit_limit_enabled", true}, {"commit_limit_total_lines", 2}});
    // New files never count: a known file grows by four lines.
    const std::string file = "grown-" + mode + ".c";
    f.commitChange(file, "1\n", "known file");
    f.write(file, "1\n2\n3\n4\n5\n");
    f.realGit({"add", file});
    const std::string before = f.head();
    ProcessResult refused = startedAs(f.sandbox, mode, git, {"commit", "-m", "over the limit"}, f.work);
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_THAT(refused.err, HasSubstr(" FATA commit lines exceeds limit total: 4 > 2\n"));
    EXPECT_EQ(f.head(), before);

    f.settings(nlohmann::json::object());
    ProcessResult passed = startedAs(f.sandbox, mode, git, {"commit", "-q", "-m", "within the limit " + mode}, f.work);
    EXPECT_EQ(passed.status, 0) << passed;
    EXPECT_EQ(f.lastSubject(), "within the limit " + mode + "\n");
    for (const ProcessResult* run : {&fetch, &refused, &passed}) {
      EXPECT_THAT(run->out, Not(HasSubstr("This is a command line tool.")));
    }
  }
}

// The desktop shell starts a console program alone on a console of its own; that console
// and every message on it vanish the moment the program ends, hence the message and the
// pause. A program started by anything else is never refused.
TEST(EditorStart, OnlyTheDesktopShellGetsTheCommandLineMessage) {
  WindowsSandbox sandbox;
  const std::string qel = sandbox.link("qel.exe");
  ProcessResult shell = startedAs(sandbox, "new-console", qel, {"version"}, sandbox.home(), "explorer.exe");
  EXPECT_EQ(shell.status, 1) << shell;
  EXPECT_EQ(shell.out, kDesktopMessage);

  ProcessResult other = startedAs(sandbox, "new-console", qel, {"version"}, sandbox.home(), "code.exe");
  EXPECT_EQ(other.status, 0) << other;
  EXPECT_THAT(other.out, Not(HasSubstr("This is a command line tool.")));
  ProcessResult detached = startedAs(sandbox, "detached", qel, {"version"}, sandbox.home(), "explorer.exe");
  EXPECT_EQ(detached.status, 0) << detached;
  EXPECT_THAT(detached.out, Not(HasSubstr("This is a command line tool.")));
}

}  // namespace
}  // namespace qel::testing
