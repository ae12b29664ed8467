// Command lines that are not the tool's own reach the real git unchanged: its output,
// errors and exit status become the tool's. Also which command line reaches which flow,
// and the git personality's help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/qel_process.hpp"
#include "support/terminal.hpp"

namespace qel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using Args = std::vector<std::string>;

TEST(PassThrough, GitsFailureStatusWithNothingAdded) {
  QelSandbox sandbox;
  std::string repo = sandbox.makeRepo("repo");
  ProcessResult real = sandbox.runGit({"rev-parse", "--verify", "nosuchref"}, {.workdir = repo});
  ASSERT_EQ(real.status, 128) << real;
  for (const char* name : {"git", "qel"}) {
    SCOPED_TRACE(name);
    expectSameAsGit(sandbox.run(name, {"rev-parse", "--verify", "nosuchref"}, {.workdir = repo}), real);
  }
}

// Outside any repository the remotes cannot be listed; git runs plainly and reports the
// problem itself.
TEST(PassThrough, OutsideAnyRepository) {
  QelSandbox sandbox;
  sandbox.writeFile("plain/file.txt", "x\n");
  std::string dir = sandbox.path("plain");
  for (const Args& args : {Args{"status"}, Args{"log", "-1"}, Args{"rev-parse", "--show-toplevel"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult real = sandbox.runGit(args, {.workdir = dir});
    ASSERT_EQ(real.status, 128) << real;
    expectSameAsGit(sandbox.run("git", args, {.workdir = dir}), real);
  }
}

TEST(PassThrough, GitThatCannotStartIsFatal) {
  QelSandbox sandbox;
  sandbox.writeConfig(configYaml(sandbox.path("missing/git")));
  ProcessResult result = sandbox.run("git", {"status", "-s"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.out, IsEmpty());
  // Refused before anything runs, naming the setting to mend.
  EXPECT_THAT(result.err, ::testing::HasSubstr(" FATA git.path in "));
  EXPECT_THAT(result.err, ::testing::HasSubstr("missing/git, which does not exist: set it to the real git"));
}

TEST(PassThrough, StandardInputReachesGit) {
  QelSandbox sandbox;
  std::string repo = sandbox.makeRepo("repo");
  const std::string input = "some content\nwithout a final line break";
  ProcessResult real = sandbox.runGit({"hash-object", "--stdin"}, {.workdir = repo, .input = input});
  ASSERT_EQ(real.status, 0) << real;
  expectSameAsGit(sandbox.run("git", {"hash-object", "--stdin"}, {.workdir = repo, .input = input}), real);
}

// One ordinary command through the tool and through the real git, each in its own copy of
// the same prepared repository.
enum class Setup { Clean, Dirty, TwoBranches, ThreeCommits };

struct FidelityCase {
  std::string name;  // the tool's start name
  Setup setup;
  Args args;
  std::vector<std::string> env;
  bool changesRepository;  // compare the repositories afterwards
};

class PreparedRepos {
 public:
  explicit PreparedRepos(const QelSandbox& sandbox) : sandbox_(sandbox) {}

  // A fresh copy of the repository prepared for setup.
  std::string copyOf(Setup setup) {
    std::string copy = sandbox_.path("copy-" + std::to_string(serial_++));
    std::filesystem::copy(templateFor(setup), copy, std::filesystem::copy_options::recursive);
    return copy;
  }

 private:
  const std::string& templateFor(Setup setup) {
    auto found = templates_.find(setup);
    if (found != templates_.end()) return found->second;
    std::string repo = sandbox_.makeRepo("template-" + std::to_string(static_cast<int>(setup)));
    switch (setup) {
      case Setup::Clean:
        break;
      case Setup::Dirty:
        EXPECT_TRUE(platform::writeFile(platform::joinPath(repo, "README.md"), "hello\nchanged\n"));
        EXPECT_TRUE(platform::writeFile(platform::joinPath(repo, "new.txt"), "new\n"));
        break;
      case Setup::TwoBranches:
        sandbox_.git(repo, {"checkout", "-q", "-b", "feature"});
        sandbox_.commitFile(repo, "feature.txt", "feature\n", "feature work");
        sandbox_.git(repo, {"checkout", "-q", "main"});
        sandbox_.commitFile(repo, "main.txt", "main\n", "main work");
        break;
      case Setup::ThreeCommits:
        sandbox_.commitFile(repo, "a.txt", "a\n", "add a");
        sandbox_.commitFile(repo, "b.txt", "b\n", "add b");
        break;
    }
    return templates_[setup] = repo;
  }

  const QelSandbox& sandbox_;
  std::map<Setup, std::string> templates_;
  int serial_ = 0;
};

// Everything about a repository that a command could have changed: commits, branches,
// tags and stashes, the index and the working tree.
std::string repositoryState(const QelSandbox& sandbox, const std::string& repo) {
  return sandbox.git(repo, {"log", "--all", "--format=%H %P %s%d"}) +
         sandbox.git(repo, {"status", "--porcelain=v1", "--branch", "-uall"});
}

TEST(PassThrough, SameOutputStatusAndResultAsGit) {
  QelSandbox sandbox;
  PreparedRepos repos(sandbox);
  std::string squash = sandbox.writeFile("squash-second.sh", "#!/bin/sh\nsed -i '2s/^pick/squash/' \"$1\"\n", 0755);
  const std::vector<FidelityCase> cases = {
      {"git", Setup::Dirty, {"status"}, {}, false},
      {"qel", Setup::Dirty, {"status", "-s", "-b"}, {}, false},
      {"git", Setup::ThreeCommits, {"log", "--stat"}, {}, false},
      {"qel", Setup::TwoBranches, {"log", "--oneline", "--graph", "--all", "--decorate"}, {}, false},
      {"git", Setup::Dirty, {"diff"}, {}, false},
      {"qel", Setup::Dirty, {"diff", "--exit-code", "--stat"}, {}, false},
      {"git", Setup::TwoBranches, {"branch", "-v"}, {}, false},
      {"git", Setup::Clean, {"frobnicate"}, {}, false},
      {"git", Setup::Clean, {"status", "--frobnicate"}, {}, false},
      {"git", Setup::Dirty, {"add", "-v", "--all"}, {}, true},
      {"git", Setup::Clean, {"branch", "topic"}, {}, true},
      {"git", Setup::Clean, {"checkout", "-b", "topic"}, {}, true},
      {"git", Setup::TwoBranches, {"checkout", "feature"}, {}, true},
      {"git", Setup::Clean, {"checkout", "nosuch"}, {}, true},
      {"git", Setup::TwoBranches, {"merge", "--no-edit", "feature"}, {}, true},
      {"qel", Setup::TwoBranches, {"merge", "--no-edit", "feature"}, {}, true},
      {"git", Setup::Clean, {"merge", "nosuch"}, {}, true},
      {"git", Setup::Dirty, {"stash", "-u"}, {}, true},
      {"git", Setup::ThreeCommits, {"rebase", "-i", "HEAD~2"}, {"GIT_SEQUENCE_EDITOR=" + squash}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + ::testing::PrintToString(c.args));
    std::string viaTool = repos.copyOf(c.setup);
    std::string viaGit = repos.copyOf(c.setup);
    ProcessResult real = sandbox.runGit(c.args, {.workdir = viaGit, .env = c.env});
    expectSameAsGit(sandbox.run(c.name, c.args, {.workdir = viaTool, .env = c.env}), real);
    if (c.changesRepository) {
      EXPECT_EQ(repositoryState(sandbox, viaTool), repositoryState(sandbox, viaGit));
    }
  }
}

// The git personality hands a bare "git" and every option to the real git: a bare git
// prints its overview and ends with 1, as a script testing for git may check.
TEST(GitPersonality, BareGitAndDashHReachGit) {
  QelSandbox sandbox;
  ProcessResult bare = sandbox.runGit({});
  ASSERT_EQ(bare.status, 1) << bare;
  expectSameAsGit(sandbox.run("git", {}), bare);

  ProcessResult dashH = sandbox.runGit({"-h"});
  ASSERT_THAT(dashH.out, StartsWith("usage: git"));
  expectSameAsGit(sandbox.run("git", {"-h"}), dashH);
  const std::vector<std::string> man = {"MANPAGER=cat", "MANWIDTH=80"};
  expectSameAsGit(sandbox.run("git", {"--help"}, {.env = man}), sandbox.runGit({"--help"}, {.env = man}));
}

// git version's own options get git's answer alone; options before the word stay git's.
TEST(GitPersonality, VersionTakesGitsOptions) {
  QelSandbox sandbox;
  std::string repo = sandbox.makeRepo("repo");
  ProcessResult usage = sandbox.runGit({"version", "-h"});
  ASSERT_EQ(usage.status, 129) << usage;
  expectSameAsGit(sandbox.run("git", {"version", "-h"}), usage);
  expectSameAsGit(sandbox.run("git", {"version", "--build-options"}), sandbox.runGit({"version", "--build-options"}));
  expectSameAsGit(sandbox.run("git", {"version", "--bogus"}), sandbox.runGit({"version", "--bogus"}));
  const std::vector<std::string> man = {"MANPAGER=cat", "MANWIDTH=80"};
  expectSameAsGit(sandbox.run("git", {"version", "--help"}, {.env = man}), sandbox.runGit({"version", "--help"}, {.env = man}));

  ProcessResult real = sandbox.runGit({"-C", repo, "version"});
  expectSameAsGit(sandbox.run("git", {"-C", repo, "version"}), real);
  ProcessResult seen = runOnTerminal(sandbox.link("git"), {"-C", repo, "version"}, sandbox.environment(), repo);
  ASSERT_EQ(seen.status, 0) << seen;
  EXPECT_THAT(seen.out, StartsWith("Qel info:\n"));
  EXPECT_THAT(seen.out, ::testing::EndsWith("------------------\n" + real.out));
}

// Programs read git's version from the first line of `git version` (its third word): they
// get git's answer exactly. A person at a terminal sees which tool and which git answer.
TEST(GitPersonality, VersionBlockOnlyOnATerminal) {
  QelSandbox sandbox;
  ProcessResult real = sandbox.runGit({"version"});
  ASSERT_THAT(real.out, StartsWith("git version "));
  expectSameAsGit(sandbox.run("git", {"version"}), real);

  ProcessResult seen = runOnTerminal(sandbox.link("git"), {"version"}, sandbox.environment(), sandbox.home());
  ASSERT_EQ(seen.status, 0) << seen;
  EXPECT_THAT(seen.out, StartsWith("Qel info:\n"));
  EXPECT_THAT(seen.out, ::testing::EndsWith("\n------------------\n" + real.out));

  ProcessResult tool = sandbox.run("qel", {"version"});
  ASSERT_EQ(tool.status, 0) << tool;
  EXPECT_THAT(tool.out, StartsWith("Qel info:\n"));
  EXPECT_THAT(tool.out, ::testing::EndsWith("\n------------------\n" + real.out));
}

TEST(GitPersonality, HelpOnACommandIsGitsManual) {
  QelSandbox sandbox;
  const std::vector<std::string> env = {"MANPAGER=cat", "MANWIDTH=80"};
  ProcessResult real = sandbox.runGit({"help", "commit"}, {.env = env});
  ASSERT_EQ(real.status, 0) << real;
  ASSERT_THAT(real.out, ::testing::HasSubstr("git-commit - Record changes to the repository"));
  expectSameAsGit(sandbox.run("git", {"help", "commit"}, {.env = env}), real);
}

using GitHelp = RecordingGitTest;

TEST_F(GitHelp, ReachesGitsHelpWithItsWords) {
  ProcessResult result = sandbox_.run("git", {"help", "commit"});
  EXPECT_EQ(result.status, 0) << result;
  ASSERT_FALSE(git_.calls().empty());
  EXPECT_THAT(git_.calls().back(), ElementsAre("help", "commit"));
}

// git's own help options reach git with every argument, as git's completion and users
// type them; git's status is the tool's.
TEST_F(GitHelp, HandsEveryArgumentToGitsHelp) {
  for (const Args& args : {Args{"help", "-a"}, Args{"help", "-g"}, Args{"help", "--all"}, Args{"help", "-a", "commit"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult result = sandbox_.run("git", args);
    EXPECT_EQ(result.status, 0) << result;
    ASSERT_FALSE(git_.calls().empty());
    EXPECT_EQ(git_.calls().back(), args);
  }
}

// Which command line reaches which flow, seen from the git it finally runs. Options typed
// before the sub-command word stay before it in the git the flow runs; an option without
// "=" takes the next word as its value.
struct ChoiceCase {
  std::string name;
  Args args;
  Args lastGitCall;
};

using CommandChoice = RecordingGitTest;

TEST_F(CommandChoice, DecidesWhichFlowRunsGit) {
  const std::vector<ChoiceCase> cases = {
      {"git", {"-c", "a=b", "commit", "-m", "x"}, {"-c", "a=b", "commit", "-m", "x"}},
      {"qel", {"-c", "a=b", "commit", "-m", "x"}, {"-c", "a=b", "commit", "-m", "x"}},
      {"git", {"--no-pager", "push"}, {"--no-pager", "push"}},
      {"qel", {"--no-pager", "push"}, {"--no-pager", "push"}},
      {"git", {"--git-dir=.git", "push", "origin"}, {"--git-dir=.git", "push", "origin"}},
      {"git", {"-vx", "pull"}, {"-vx", "pull"}},  // not an option of git's: git reports it
      {"git", {"-c", "x=y", "clone", "https://example.com/r.git"}, {"-c", "x=y", "clone", "https://example.com/r.git"}},
      {"git", {"-C", ".", "commit", "-m", "x"}, {"-C", ".", "commit", "-m", "x"}},
      {"git", {"-p", "commit"}, {"-p", "commit"}},
      {"git", {"--", "commit"}, {"--", "commit"}},
      {"git", {"status", "commit"}, {"status", "commit"}},
      {"git", {"commits"}, {"commits"}},
      {"git", {"Commit", "-m", "x"}, {"Commit", "-m", "x"}},
      {"qel", {"status", "--short"}, {"status", "--short"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + ::testing::PrintToString(c.args));
    ProcessResult result = sandbox_.run(c.name, c.args);
    EXPECT_EQ(result.status, 0) << result;
    auto calls = git_.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.lastGitCall);
  }
}

// A failed git ends the tool with git's status and no word of its own, in pass-through and
// in the flows alike.
TEST(ChildStatus, BecomesTheToolsStatus) {
  QelSandbox sandbox;
  FakeGit failing(sandbox, "git", R"(case "$1" in status|commit|push|pull|clone) echo "from git" >&2; exit 42;; esac)");
  sandbox.writeConfig(configYaml(failing.path()));
  const std::vector<std::pair<std::string, Args>> cases = {
      {"git", {"status"}}, {"qel", {"status"}}, {"git", {"commit", "-m", "x"}}, {"qel", {"commit", "-m", "x"}},
      {"git", {"push"}},   {"git", {"pull"}},   {"git", {"clone", "https://example.com/r.git", "dir"}},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name + " " + ::testing::PrintToString(args));
    ProcessResult result = sandbox.run(name, args);
    EXPECT_EQ(result.status, 42) << result;
    EXPECT_THAT(result.out, IsEmpty());
    // Flows may log their progress before git runs; nothing follows git's own words.
    EXPECT_THAT(result.err, ::testing::EndsWith("from git\n"));
    EXPECT_THAT(result.err, ::testing::Not(::testing::HasSubstr("FATA")));
    EXPECT_THAT(result.err, ::testing::Not(::testing::HasSubstr("Error")));
  }
}

// A git killed by a signal ends the tool by the same signal, as a shell's foreground job
// does, and the tool says nothing.
TEST(ChildStatus, KilledGitEndsTheToolByTheSameSignal) {
  QelSandbox sandbox;
  FakeGit killed(sandbox, "git", R"(case "$1" in status|commit) kill -KILL $$;; esac)");
  sandbox.writeConfig(configYaml(killed.path()));
  for (const auto& args : {Args{"status"}, Args{"commit", "-m", "x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult result = sandbox.run("git", args);
    EXPECT_EQ(result.status, -1) << result;
    EXPECT_THAT(result.failure, ::testing::HasSubstr("killed")) << result;
    EXPECT_THAT(result.out, IsEmpty());
    EXPECT_THAT(result.err, ::testing::Not(::testing::HasSubstr("FATA")));
  }
}

}  // namespace
}  // namespace qel::testing
