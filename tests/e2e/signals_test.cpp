// A signal that reaches the tool while it waits for a query of its own, before it hands the
// command over to git, ends the tool by that signal: git's command never starts, and no
// process of the tool's is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

// A routed pass-through whose git stand-in stops at the tool's configuration listing: it
// creates a file when it starts to wait and then opens a FIFO nobody writes to, so that the
// query waits until a signal ends it. Any other call goes straight to the real git.
class SlowQuery : public ::testing::Test {
 protected:
  SlowQuery()
      : ready_(f_.sandbox.path("query.ready")),
        hold_(f_.sandbox.path("query.hold")),
        log_(f_.sandbox.path("qel.log")),
        standIn_(f_.sandbox, "slow-git",
                 "if [ \"$1\" = config ]; then : > '" + ready_ + "'; read _ < '" + hold_ + "'; fi\nexec " +
                     realGitPath() + " \"$@\"") {
    EXPECT_EQ(::mkfifo(hold_.c_str(), 0600), 0);
    // The configuration names the stand-in instead of the flow's recorder.
    std::string yaml = platform::readFile(f_.sandbox.configPath()).value_or("");
    size_t at = yaml.find(f_.recorder.path());
    EXPECT_NE(at, std::string::npos) << yaml;
    yaml.replace(at, f_.recorder.path().size(), standIn_.path());
    f_.sandbox.writeConfig(yaml);
    // An include keeps the remote's URL from being read off the files: the tool must ask.
    const std::string empty = f_.sandbox.path("empty.gitconfig");
    EXPECT_TRUE(platform::writeFile(empty, ""));
    const std::string repoConfig = f_.work + "/.git/config";
    EXPECT_TRUE(platform::writeFile(repoConfig, platform::readFile(repoConfig).value_or("") +
                                                    "[include]\n\tpath = " + empty + "\n"));
  }

  // Starts `git fetch` through the tool, as the leader of a process group of its own (the
  // group a terminal would signal), without core files.
  pid_t startFetch() const {
    std::vector<std::string> env = f_.sandbox.environment();
    std::string program = f_.sandbox.link("git");
    std::vector<char*> argv = {program.data(), const_cast<char*>("fetch"), nullptr};
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      rlimit none{0, 0};
      ::setrlimit(RLIMIT_CORE, &none);
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
      if (::chdir(f_.work.c_str()) != 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
  }

  // True once the stand-in waits in the listing; false when the tool ended first.
  bool queryWaits(pid_t pid, int& status) const {
    while (!platform::exists(ready_)) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  static int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  // The stand-in's calls that ran a fetch, whatever options came first.
  std::vector<std::vector<std::string>> fetches() const {
    std::vector<std::vector<std::string>> found;
    for (const auto& call : standIn_.calls()) {
      if (std::find(call.begin(), call.end(), "fetch") != call.end()) found.push_back(call);
    }
    return found;
  }

  FlowSandbox f_;
  std::string ready_;
  std::string hold_;
  std::string log_;
  FakeGit standIn_;
};

TEST_F(SlowQuery, ASignalBeforeTheHandOverEndsTheToolByThatSignalAndGitNeverRuns) {
  struct Case {
    int signal;
    bool toGroup;  // as the terminal sends Ctrl-C and Ctrl-\ to the whole foreground group
  };
  const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGQUIT, true}};
  const std::string serverMain = f_.serverRef("main");
  for (const auto& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal));
    (void)platform::removeFile(ready_);
    pid_t qel = startFetch();
    int status = 0;
    if (!queryWaits(qel, status)) {
      ADD_FAILURE() << "the tool ended before its query: " << platform::readFile(log_).value_or("");
      continue;
    }
    ::kill(c.toGroup ? -qel : qel, c.signal);
    status = waitFor(qel);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status) << "\n"
                                     << platform::readFile(log_).value_or("");
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(fetches(), std::vector<std::vector<std::string>>{});
    // Nothing of the command is left running: its group is empty...
    EXPECT_EQ(::kill(-qel, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // ...and nothing was written in the repository.
    EXPECT_EQ(f_.realGit({"status", "--porcelain", "--ignored"}), "");
    EXPECT_FALSE(platform::exists(platform::joinPath(f_.work, ".git/FETCH_HEAD")));
  }
  EXPECT_EQ(f_.serverRef("main"), serverMain);
}

}  // namespace
}  // namespace qel::testing
