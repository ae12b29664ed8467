// The tool stands in for git faithfully: git inherits every descriptor it was given, ends
// the tool's run as it ends itself (statuses and signals), speaks its own words when a
// query of the tool's fails, finds only its own records in the user's traces, and the
// user's standard input is git's alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Starts a program with the sandbox's environment (the tool linked as "git" first on the
// search path) in a folder, output discarded; the raw wait status tells how it ended.
class Child {
 public:
  Child(const QelSandbox& sandbox, const std::vector<std::string>& argv, const std::string& dir,
        const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = sandbox.environment();
    std::string bin = platform::dirName(sandbox.link("git"));
    env.push_back("PATH=" + bin + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin"));
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env = platform::dedupeEnvironment(env);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  pid_t pid() const { return pid_; }
  int wait() const {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

 private:
  pid_t pid_ = -1;
};

// Waits (at most about 20 s) until the file exists.
bool appears(const std::string& path) {
  for (int i = 0; i < 400 && !platform::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return platform::exists(path);
}

class StandIn : public ::testing::Test {
 protected:
  StandIn() : repo(sandbox.makeRepo("repo")) {}

  // bash runs the script in the repository; its output is the result.
  ProcessResult bash(const std::string& script, const std::vector<std::string>& env = {}) const {
    std::string bin = platform::dirName(sandbox.link("git"));
    std::vector<std::string> all = sandbox.environment();
    all.push_back("PATH=" + bin + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin"));
    all.push_back("REAL_GIT=" + realGitPath());
    all.insert(all.end(), env.begin(), env.end());
    return runProgram("/bin/bash", {"-c", script}, platform::dedupeEnvironment(all), repo);
  }

  QelSandbox sandbox;
  std::string repo;
};

TEST_F(StandIn, GitInheritsTheDescriptorsItWasGiven) {
  // fast-import answers cat-blob on descriptor 3; closed, it would write into its own pack.
  ProcessResult imported = bash(
      "printf 'blob\\nmark :1\\ndata 6\\nhello\\n\\ncat-blob :1\\n' | git fast-import --quiet --cat-blob-fd=3 3>answer"
      " && cat answer && git fsck --no-progress");
  ASSERT_EQ(imported.status, 0) << imported;
  EXPECT_THAT(imported.out, HasSubstr(" blob 6\nhello\n"));

  ProcessResult traced = bash("git status 9>trace >/dev/null && cat trace", {"GIT_TRACE=9"});
  ASSERT_EQ(traced.status, 0) << traced;
  EXPECT_THAT(traced.out, HasSubstr("built-in: git status"));
}

TEST_F(StandIn, AReaderThatStopsEarlyEndsGitAndTheToolBySigpipe) {
  sandbox.writeFile("repo/big.txt", std::string(4 << 20, 'x') + "\n");
  sandbox.git(repo, {"add", "big.txt"});
  sandbox.git(repo, {"commit", "-q", "-m", "big"});
  ProcessResult plain = bash("set -o pipefail; \"$REAL_GIT\" show HEAD:big.txt | head -c1 >/dev/null; echo $?");
  ProcessResult through = bash("set -o pipefail; git show HEAD:big.txt | head -c1 >/dev/null; echo $?");
  EXPECT_EQ(plain.out, "141\n") << plain;
  EXPECT_EQ(through.out, plain.out) << through;
}

TEST_F(StandIn, AGitKilledBySigpipeAfterTheToolSpokeEndsItSilently) {
  // `qel version | head -1`: the tool's block fits the pipe, then git meets the closed reader.
  std::string fakeGit = sandbox.writeFile(
      "bin-fake/git", "#!/bin/sh\nif [ \"$1\" = version ]; then kill -PIPE $$; fi\nexec \"" + realGitPath() + "\" \"$@\"\n",
      0755);
  sandbox.writeConfig(configYaml(fakeGit));
  (void)sandbox.link("qel");
  ProcessResult version = bash("qel version >/dev/null; echo $?");
  EXPECT_EQ(version.out, "141\n") << version;
  EXPECT_EQ(version.err, "") << version;
}

// A commit whose editor signals that it started, then writes the message after a while.
class ForegroundGit : public StandIn {
 protected:
  ForegroundGit() {
    started = sandbox.path("editor.started");
    editor = sandbox.writeFile("editor", "#!/bin/sh\necho started > '" + started +
                                             "'\nsleep 2\necho 'edited message' > \"$1\"\n",
                               0755);
  }
  std::string head() const { return sandbox.git(repo, {"rev-parse", "HEAD"}); }
  // Starts the commit, sends the signal to the tool alone once the editor runs, and
  // returns how the tool ended.
  int commitSignalled(int signal) const {
    Child qel(sandbox, {sandbox.link("git"), "commit", "-q", "--allow-empty"}, repo, {"GIT_EDITOR=" + editor});
    if (!appears(started)) ADD_FAILURE() << "the editor never started";
    ::kill(qel.pid(), signal);
    return qel.wait();
  }

  std::string started;
  std::string editor;
};

TEST_F(ForegroundGit, AnInterruptIsLeftToGitAndTheToolEndsAsGitEnded) {
  const std::string before = head();
  int status = commitSignalled(SIGINT);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(head(), before);
  EXPECT_EQ(sandbox.git(repo, {"log", "-1", "--format=%s"}), "edited message\n");
}

TEST_F(ForegroundGit, ATerminationIsPassedOnAndTheToolEndsByTheSameSignal) {
  const std::string before = head();
  int status = commitSignalled(SIGTERM);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // git was ended too: the editor's late message never becomes a commit.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(head(), before);
}

TEST_F(StandIn, AFailedQueryOfTheToolsShowsGitsOwnWordsAndStatus) {
  const std::string outside = sandbox.path("outside");
  ASSERT_TRUE(platform::makeDirs(outside));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"commit", "-m", "x"}, {"push", "origin", "main"}, {"pull", "origin", "main"}}) {
    SCOPED_TRACE(args.front());
    ProcessResult plain = sandbox.runGit(args, {.workdir = outside});
    ProcessResult through = sandbox.run("git", args, {.workdir = outside});
    ASSERT_EQ(plain.status, 128) << plain;
    EXPECT_EQ(through.status, plain.status) << through;
    EXPECT_THAT(through.err, HasSubstr("fatal: not a git repository")) << through;
  }
}

TEST(StandInRouted, TheUsersTraceHoldsOnlyTheUsersGitsRecords) {
  FlowSandbox f;
  const std::string trace = f.sandbox.path("trace.txt");
  ProcessResult status =
      f.sandbox.run("git", {"status", "--short"}, {.workdir = f.work, .env = {"GIT_TRACE=" + trace}});
  ASSERT_EQ(status.status, 0) << status;
  std::string records = platform::readFile(trace).value_or("");
  EXPECT_THAT(records, HasSubstr("built-in: git status"));
  EXPECT_THAT(records, Not(HasSubstr("git config"))) << records;
  EXPECT_THAT(records, Not(HasSubstr("rev-parse"))) << records;
}

TEST(StandInRouted, PluginHooksGetAnEmptyInputAndGitKeepsTheMessage) {
  FlowSandbox f;
  const std::string seen = f.sandbox.path("hook.input");
  f.enablePluginHook("lint", "pre-commit", "cat > '" + seen + "'");
  const std::string message = "full subject\n\nthe body, every line of it\n";
  ProcessResult commit =
      f.sandbox.run("git", {"commit", "-q", "--allow-empty", "-F", "-"}, {.workdir = f.work, .input = message});
  ASSERT_EQ(commit.status, 0) << commit;
  EXPECT_EQ(f.realGit({"log", "-1", "--format=%B"}), message + "\n");
  EXPECT_EQ(platform::readFile(seen).value_or("?"), "");
}

}  // namespace
}  // namespace qel::testing
