// A plugin's git work stays in the plugin's own clone, and its hooks run where the user
// started the command (or in the folder a leading -C names), working on the repository the
// user's command named, however it was named: leading options (-C, --git-dir and
// --work-tree) or the variables that tie git to a repository (GIT_DIR, GIT_WORK_TREE,
// GIT_INDEX_FILE). The refresh before the hooks (git reset --hard, git pull) once ran in
// the user's repository instead and threw away staged and unstaged work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each hook writes where it ran, the repository its git found there, and (for a commit)
// what that repository has staged.
constexpr const char* kRecordingHook =
    "#!/bin/sh\n"
    "{ echo \"$(basename \"$0\") $(pwd -P)\"; git rev-parse --show-toplevel; git diff --cached --name-only; }"
    " >> \"$HOME/hooks.log\" 2>&1\n";

class PluginIsolation : public ::testing::Test {
 protected:
  PluginIsolation() {
    // The plugin is a clone of its own source, so every hook run refreshes it.
    source = f.sandbox.makeRepo("lint-src");
    f.sandbox.writeFile("lint-src/pre-commit", kRecordingHook, 0755);
    f.sandbox.writeFile("lint-src/pre-push", kRecordingHook, 0755);
    f.sandbox.git(source, {"add", "pre-commit", "pre-push"});
    f.sandbox.git(source, {"commit", "-q", "-m", "hooks"});
    f.sandbox.git(f.sandbox.root(), {"clone", "-q", source, f.sandbox.path("home/.qel/plugins/lint")});
    f.sandbox.writeFile("work/.git/QEL_PLUGINS", "lint\n");
    top = f.realGit({"rev-parse", "--show-toplevel"});
    top.pop_back();
  }

  // Work in progress: an unstaged edit of a tracked file and a staged new file.
  void startWork(const std::string& tag) const {
    f.sandbox.writeFile("work/README.md", "unstaged " + tag + "\n");
    f.sandbox.writeFile("work/" + tag + ".txt", tag + "\n");
    f.realGit({"add", tag + ".txt"});
  }
  std::string hooksLog() const { return platform::readFile(f.sandbox.path("home/hooks.log")).value_or(""); }

  FlowSandbox f;
  std::string source;
  std::string top;
};

TEST_F(PluginIsolation, TheRefreshLeavesTheUsersWorkAloneAndTheHooksRunInTheNamedRepository) {
  const std::string work = f.work;
  struct Case {
    const char* name;
    std::vector<std::string> leading;  // before the command's word
    std::vector<std::string> env;
    std::string folder;  // where the command starts
    std::string hookFolder;  // where its hooks run: there, or where a leading -C moved it
  };
  const std::string root = std::filesystem::canonical(f.sandbox.root()).string();
  f.commitChange("sub/keep", "", "a folder of the work tree");
  const std::string sub = top + "/sub";
  const Case cases[] = {
      {"-C absolute", {"-C", work}, {}, f.sandbox.root(), top},
      {"-C relative", {"-C", "work"}, {}, f.sandbox.root(), top},
      {"-C twice", {"-C", "work", "-C", "sub"}, {}, f.sandbox.root(), sub},
      {"--git-dir and --work-tree", {"--git-dir=work/.git", "--work-tree=work"}, {}, f.sandbox.root(), root},
      {"GIT_DIR and GIT_WORK_TREE", {}, {"GIT_DIR=work/.git", "GIT_WORK_TREE=work"}, f.sandbox.root(), root},
      {"GIT_INDEX_FILE", {}, {"GIT_INDEX_FILE=" + work + "/.git/index"}, work, top},
      {"a folder of the work tree", {}, {}, work + "/sub", sub},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "case" + std::to_string(++round);
    auto run = [&](std::vector<std::string> own) {
      std::vector<std::string> args = c.leading;
      args.insert(args.end(), own.begin(), own.end());
      return f.sandbox.run("git", args, {.workdir = c.folder, .env = c.env});
    };
    (void)platform::removeFile(f.sandbox.path("home/hooks.log"));

    startWork(tag);
    ProcessResult committed = run({"commit", "-m", tag});
    ASSERT_EQ(committed.status, 0) << committed;
    EXPECT_THAT(committed.err, Not(HasSubstr("could not read Username"))) << committed;
    // The staged file is in the commit, the unstaged edit still waits in the work tree.
    EXPECT_EQ(f.realGit({"log", "-1", "--format=%s"}), tag + "\n");
    EXPECT_EQ(f.realGit({"show", "--name-only", "--format=", "HEAD"}), tag + ".txt\n");
    EXPECT_EQ(platform::readFile(platform::joinPath(work, "README.md")).value_or(""), "unstaged " + tag + "\n");
    EXPECT_EQ(f.realGit({"status", "--porcelain"}), " M README.md\n");
    EXPECT_EQ(hooksLog(), "pre-commit " + c.hookFolder + "\n" + top + "\n" + tag + ".txt\n");

    startWork(tag + "-push");
    ProcessResult pushed = run({"push", "-q"});
    ASSERT_EQ(pushed.status, 0) << pushed;
    EXPECT_EQ(f.serverRef("main"), f.head());
    EXPECT_EQ(f.realGit({"status", "--porcelain"}), " M README.md\nA  " + tag + "-push.txt\n");
    EXPECT_THAT(hooksLog(), HasSubstr("pre-push " + c.hookFolder + "\n" + top + "\n" + tag + "-push.txt\n"));
    f.realGit({"commit", "-q", "-m", "keep " + tag});
  }
}

TEST_F(PluginIsolation, UpdateUnderTheUsersRepositoryVariablesWorksOnThePluginsClone) {
  startWork("update");
  const RunOptions users = {.workdir = f.sandbox.root(), .env = {"GIT_DIR=work/.git", "GIT_WORK_TREE=work"}};
  ProcessResult updated = f.sandbox.run("qel", {"plugin", "update", "lint"}, users);
  ASSERT_EQ(updated.status, 0) << updated;
  EXPECT_EQ(f.realGit({"status", "--porcelain"}), " M README.md\nA  update.txt\n");
  EXPECT_EQ(platform::readFile(platform::joinPath(f.work, "README.md")).value_or(""), "unstaged update\n");
}

// The copies of the index a commit -a prepares for its hooks, by name.
std::vector<std::string> indexCopies(const std::string& gitDir) {
  std::vector<std::string> copies;
  for (const auto& name : platform::listDir(gitDir).value_or(std::vector<std::string>{})) {
    if (name.rfind("qel-index-", 0) == 0) copies.push_back(name);
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

TEST_F(PluginIsolation, ACopyOfTheIndexLeftByAKilledCommitIsRemovedLaterAndALiveProcesssCopyIsKept) {
  const std::string gitDir = platform::joinPath(f.work, ".git");
  // The hook kills the tool, its parent, the first time: SIGKILL in the middle of a commit.
  f.sandbox.writeFile("home/kill-once", "");
  f.enablePluginHook("killer", "pre-commit", "[ -f \"$HOME/kill-once\" ] && rm \"$HOME/kill-once\" && kill -9 $PPID\nexit 0");
  f.sandbox.writeFile("work/README.md", "first\n");
  ProcessResult killed = f.git({"commit", "-a", "-m", "killed"});
  ASSERT_NE(killed.status, 0) << killed;
  const std::vector<std::string> left = indexCopies(gitDir);
  ASSERT_EQ(left.size(), 1u) << "the killed commit's copy";

  // One of a process that has ended, and one of a process that runs (this test).
  const std::string ended = runProgram("/bin/sh", {"-c", "echo $$"}, {}).out;
  const std::string gone = "qel-index-" + ended.substr(0, ended.find('\n')) + "-planted";
  const std::string live = "qel-index-" + std::to_string(::getpid()) + "-planted";
  f.sandbox.writeFile("work/.git/" + gone, "index\n");
  f.sandbox.writeFile("work/.git/" + live, "index\n");

  ProcessResult next = f.git({"commit", "-q", "-a", "-m", "next"});
  ASSERT_EQ(next.status, 0) << next;
  EXPECT_EQ(f.realGit({"log", "-1", "--format=%s"}), "next\n");
  EXPECT_EQ(indexCopies(gitDir), std::vector<std::string>{live});
}

}  // namespace
}  // namespace qel::testing
