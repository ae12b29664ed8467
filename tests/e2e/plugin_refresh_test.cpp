// The refresh of script plugins before their hooks: silent when nothing changed, git's
// words on standard error when the plugin changed or the refresh failed, nothing of git's
// with -q, and a source that never answers given up after the deadline with one warning
// while the commit goes on with the plugin as installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A server that takes connections (the system's queue accepts them) and never says a
// word: the plugin source of a stalled host.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen on the loopback interface");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class PluginRefresh : public ::testing::Test {
 protected:
  PluginRefresh() {
    source = f.sandbox.makeRepo("lint-src");
    f.sandbox.writeFile("lint-src/pre-commit", "#!/bin/sh\necho lint v1\n", 0755);
    f.sandbox.git(source, {"add", "pre-commit"});
    f.sandbox.git(source, {"commit", "-q", "-m", "v1"});
    plugin = f.sandbox.path("home/.qel/plugins/lint");
    f.sandbox.git(f.sandbox.root(), {"clone", "-q", source, plugin});
    f.sandbox.writeFile("work/.git/QEL_PLUGINS", "lint\n");
  }

  // A new version of the hook on the plugin's source.
  void publish(const std::string& words) const {
    f.sandbox.writeFile("lint-src/pre-commit", "#!/bin/sh\necho " + words + "\n", 0755);
    f.sandbox.git(source, {"commit", "-q", "-am", words});
  }
  ProcessResult commit(const std::string& message, std::vector<std::string> extra = {}) const {
    f.sandbox.writeFile("work/README.md", message + "\n");
    std::vector<std::string> args = {"commit", "-a", "-m", message};
    args.insert(args.end(), extra.begin(), extra.end());
    return f.git(args);
  }
  std::string subject() const { return f.realGit({"log", "-1", "--format=%s"}); }

  FlowSandbox f;
  std::string source;
  std::string plugin;
};

TEST_F(PluginRefresh, UnchangedSaysNothingChangedSpeaksOnStandardErrorAndQuietSaysNothing) {
  ProcessResult unchanged = commit("unchanged");
  ASSERT_EQ(unchanged.status, 0) << unchanged;
  EXPECT_THAT(unchanged.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n---> lint v1\n"));
  for (const char* gitWords : {"HEAD is now at", "Already up to date", "Fast-forward", "From "}) {
    EXPECT_THAT(unchanged.err, Not(HasSubstr(gitWords))) << unchanged;
    EXPECT_THAT(unchanged.out, Not(HasSubstr(gitWords))) << unchanged;
  }

  publish("lint v2");
  ProcessResult changed = commit("changed");
  ASSERT_EQ(changed.status, 0) << changed;
  EXPECT_THAT(changed.err, HasSubstr("Fast-forward"));
  EXPECT_THAT(changed.out, Not(HasSubstr("Fast-forward")));
  EXPECT_THAT(changed.out, Not(HasSubstr("HEAD is now at")));
  // The hook that runs is the one just fetched.
  EXPECT_THAT(changed.err, HasSubstr("---> lint v2\n"));

  publish("lint v3");
  for (const char* quiet : {"-q", "--quiet"}) {
    SCOPED_TRACE(quiet);
    ProcessResult silent = commit(std::string("quiet ") + quiet, {quiet});
    ASSERT_EQ(silent.status, 0) << silent;
    EXPECT_THAT(silent.err, Not(HasSubstr("Fast-forward"))) << silent;
    EXPECT_THAT(silent.err, Not(HasSubstr("HEAD is now at"))) << silent;
    EXPECT_THAT(silent.err, HasSubstr("---> lint v3\n"));
  }
  EXPECT_EQ(subject(), "quiet --quiet\n");
}

TEST_F(PluginRefresh, AFailedRefreshShowsGitsWordsAndTheHookStillRuns) {
  f.sandbox.git(plugin, {"remote", "set-url", "origin", f.sandbox.path("no-such-source")});
  ProcessResult result = commit("source gone");
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr("no-such-source"));
  EXPECT_THAT(result.err, HasSubstr(" ERRO exit status "));
  EXPECT_THAT(result.out, Not(HasSubstr("no-such-source")));
  EXPECT_THAT(result.err, HasSubstr("---> lint v1\n"));
  EXPECT_EQ(subject(), "source gone\n");
}

TEST_F(PluginRefresh, ASourceThatNeverAnswersIsGivenUpWithOneWarningAndTheCommitGoesOn) {
  SilentListener stalled;
  f.sandbox.git(plugin, {"remote", "set-url", "origin", stalled.url("lint.git")});
  f.sandbox.setEnv("QEL_PLUGIN_REFRESH_DEADLINE", "1.5");
  ProcessResult result = commit("stalled source");
  ASSERT_EQ(result.status, 0) << result;
  const std::string warning =
      "plugin lint: its source gave no answer within 1.5 s; the refresh is abandoned and the plugin runs as installed";
  ASSERT_THAT(result.err, HasSubstr(" WARN " + warning + "\n")) << result;
  EXPECT_EQ(result.err.find(warning), result.err.rfind(warning)) << "one warning";
  EXPECT_THAT(result.err, Not(HasSubstr(" ERRO "))) << result;
  EXPECT_THAT(result.err, HasSubstr("---> lint v1\n"));
  EXPECT_EQ(subject(), "stalled source\n");
}

// A plugin kept on the configured server itself, which serves it only to its account: the
// tool's own git runs there (install, the refresh before a hook, plugin update) carry the
// tool's credentials as every routed run does, with nothing for the user to set up.
TEST_F(PluginRefresh, APluginOnTheConfiguredServerIsReachedWithTheToolsCredentials) {
  const std::string bare = platform::joinPath(f.server.folder(), "lint.git");
  f.sandbox.git(f.sandbox.root(), {"clone", "-q", "--bare", source, bare});
  f.server.editState([&](nlohmann::json& state) {
    state["repositories"].push_back({{"path", bare}, {"ref", "tools/lint"}});
  });
  ASSERT_TRUE(platform::removeAll(plugin));
  ProcessResult installed = f.sandbox.run("qel", {"plugin", "install", f.server.repoUrl("tools/lint")}, {.workdir = f.work});
  ASSERT_EQ(installed.status, 0) << installed;

  const auto pullsAsAlice = [&] {
    size_t count = 0;
    for (const auto& request : f.server.requests()) {
      if (request["kind"] != "git" || request["path"] != "/tools/lint.git/git-upload-pack") continue;
      EXPECT_EQ(request["account"], "alice") << request;
      ++count;
    }
    f.server.clearRequests();
    return count;
  };
  (void)pullsAsAlice();
  publish("lint v2");
  f.sandbox.git(source, {"push", "-q", bare, "HEAD"});
  ProcessResult refreshed = commit("refreshed");
  ASSERT_EQ(refreshed.status, 0) << refreshed;
  EXPECT_THAT(refreshed.err, Not(HasSubstr("could not read Username"))) << refreshed;
  EXPECT_THAT(refreshed.err, Not(HasSubstr(" ERRO "))) << refreshed;
  EXPECT_THAT(refreshed.err, HasSubstr("---> lint v2\n"));
  EXPECT_GE(pullsAsAlice(), 1u);

  publish("lint v3");
  f.sandbox.git(source, {"push", "-q", bare, "HEAD"});
  ProcessResult updated = f.sandbox.run("qel", {"plugin", "update", "lint"}, {.workdir = f.work});
  ASSERT_EQ(updated.status, 0) << updated;
  EXPECT_THAT(updated.out + updated.err, Not(HasSubstr("could not read Username"))) << updated;
  EXPECT_GE(pullsAsAlice(), 1u);
  EXPECT_EQ(platform::readFile(plugin + "/pre-commit").value_or(""), "#!/bin/sh\necho lint v3\n");
}

}  // namespace
}  // namespace qel::testing
