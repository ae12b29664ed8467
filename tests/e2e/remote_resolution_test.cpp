// Which server a remote leads to is git's answer: URL rewrites, push URLs and the old
// remotes/branches files are resolved by git, a password only goes to the configured
// server's own protocol, host and port, and remotes that cannot be on a server (local
// paths, file://) leave the output exactly git's.
#include <functional>
#include <memory>

#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

// A server whose limits are 3 lines for commits and pushes, a file code.c of one line
// already on the server and in the tracking branch, and code.c grown by 9 lines staged.
class OverTheLimit {
 public:
  OverTheLimit() {
    f.setRepo("advanced_settings", {{"commit_limit_enabled", true},
                                    {"commit_limit_total_lines", 3},
                                    {"push_limit_enabled", true},
                                    {"push_limit_total_lines", 3}});
    f.sandbox.writeFile("work/code.c", "1\n");
    f.realGit({"add", "code.c"});
    f.realGit({"commit", "-q", "-m", "code"});
    f.realGit({"push", "-q", f.bare, "HEAD:refs/heads/main"});
    f.realGit({"fetch", "-q", f.bare, "main:refs/remotes/origin/main"});
    f.sandbox.writeFile("work/code.c", numbered(10));
    f.realGit({"add", "code.c"});
  }
  // "http://127.0.0.1:PORT/": what the rewrites below rewrite to.
  std::string base() const { return f.server.baseUrl() + "/"; }

  FlowSandbox f;
};

struct RewriteCase {
  std::string title;
  std::function<void(OverTheLimit&)> setUp;
  Args leading;          // options before the sub-command
  bool commitGuarded;    // the fetch URL is the server's
};

TEST(RemoteResolution, RewrittenRemotesAreJudgedByTheUrlGitUses) {
  const std::vector<RewriteCase> cases = {
      {"insteadOf",
       [](OverTheLimit& t) {
         t.f.realGit({"remote", "set-url", "origin", "cv:space/demo.git"});
         t.f.realGit({"config", "url." + t.base() + ".insteadOf", "cv:"});
       },
       {},
       true},
      {"pushInsteadOf",
       [](OverTheLimit& t) {
         t.f.realGit({"remote", "set-url", "origin", t.f.bare});
         t.f.realGit({"config", "url." + t.f.repoUrl() + ".pushInsteadOf", t.f.bare});
       },
       {},
       false},
      {"pushurl",
       [](OverTheLimit& t) {
         t.f.realGit({"remote", "set-url", "origin", t.f.bare});
         t.f.realGit({"config", "remote.origin.pushurl", t.f.repoUrl()});
       },
       {},
       false},
      {".git/remotes file",
       [](OverTheLimit& t) {
         t.f.realGit({"config", "--remove-section", "remote.origin"});
         t.f.sandbox.writeFile("work/.git/remotes/origin",
                               "URL: " + t.f.repoUrl() + "\nPull: refs/heads/main:refs/remotes/origin/main\n");
       },
       {},
       true},
      {".git/branches file",
       [](OverTheLimit& t) {
         t.f.realGit({"config", "--remove-section", "remote.origin"});
         t.f.sandbox.writeFile("work/.git/branches/origin", t.f.repoUrl() + "#main\n");
       },
       {},
       true},
      {"insteadOf given with -c", [](OverTheLimit& t) { t.f.realGit({"remote", "set-url", "origin", "cv:space/demo.git"}); },
       {"-c", "url.@BASE@.insteadOf=cv:"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    OverTheLimit t;
    c.setUp(t);
    Args leading = c.leading;
    for (auto& option : leading) {
      if (size_t at = option.find("@BASE@"); at != std::string::npos) option.replace(at, 6, t.base());
    }
    const std::string before = t.f.head();

    ProcessResult commit = t.f.git(concat(leading, {"commit", "-q", "-m", "grow"}));
    if (c.commitGuarded) {
      EXPECT_EQ(commit.status, 1) << commit;
      EXPECT_THAT(commit.err, HasSubstr(" FATA commit lines exceeds limit total: 9 > 3\n"));
      EXPECT_EQ(t.f.head(), before);
      t.f.realGit({"commit", "-q", "-m", "grow"});
    } else {
      // Commits are judged by the fetch URL, which here is a local path.
      ASSERT_EQ(commit.status, 0) << commit;
      EXPECT_EQ(commit.err, "");
    }
    const std::string onServer = t.f.serverRef("main");
    const size_t packs = t.f.packsReceived();

    ProcessResult push = t.f.git(concat(leading, {"push"}));
    EXPECT_EQ(push.status, 1) << push;
    EXPECT_THAT(push.err, HasSubstr(" FATA push lines exceeds limit total: 9 > 3\n"));
    EXPECT_EQ(t.f.packsReceived(), packs) << "nothing reached the server";
    EXPECT_EQ(t.f.serverRef("main"), onServer);
  }
}

TEST(RemoteResolution, PushUrlsThatDisagreeAreRefusedAndOnesThatAgreeAreJudgedAsOne) {
  OverTheLimit t;
  t.f.realGit({"commit", "-q", "-m", "grow"});
  const std::string onServer = t.f.serverRef("main");
  t.f.realGit({"config", "url." + t.base() + ".insteadOf", "cv:"});

  // The same repository twice, written two ways: the limit decides.
  t.f.realGit({"config", "--add", "remote.origin.pushurl", t.f.repoUrl()});
  t.f.realGit({"config", "--add", "remote.origin.pushurl", "cv:space/demo.git"});
  ProcessResult same = t.f.git({"push"});
  EXPECT_EQ(same.status, 1) << same;
  EXPECT_THAT(same.err, HasSubstr(" FATA push lines exceeds limit total: 9 > 3\n"));

  // The server and a local mirror: no one answer covers both, so nothing is pushed.
  const std::string mirror = t.f.sandbox.path("mirror.git");
  t.f.sandbox.git(t.f.sandbox.root(), {"clone", "-q", "--bare", t.f.bare, mirror});
  t.f.realGit({"config", "--unset-all", "remote.origin.pushurl"});
  t.f.realGit({"config", "--add", "remote.origin.pushurl", t.f.repoUrl()});
  t.f.realGit({"config", "--add", "remote.origin.pushurl", mirror});
  t.f.setRepo("advanced_settings", nlohmann::json::object());
  ProcessResult mixed = t.f.git({"push"});
  EXPECT_EQ(mixed.status, 1) << mixed;
  EXPECT_THAT(mixed.err, HasSubstr("remote origin pushes to " + t.f.repoUrl() + " (on 127.0.0.1:" +
                                   t.f.server.portText() + "), " + mirror + " (not on a configured server)"));
  EXPECT_EQ(t.f.packsReceived(), 0u) << "nothing reached the server";
  EXPECT_EQ(t.f.serverRef("main"), onServer);
  EXPECT_EQ(t.f.sandbox.git(mirror, {"rev-parse", "main"}), onServer);
}

// The Authorization headers a listener received from git.
std::vector<std::string> authorizationsSeenBy(const CorvanServer& listener) {
  std::vector<std::string> seen;
  for (const auto& request : listener.requests()) {
    if (request.contains("authorization") && request["authorization"].is_string()) {
      seen.push_back(request["authorization"]);
    }
  }
  return seen;
}

// The state of the flow's server, for a second server on another port serving the same
// repository to the same accounts (with a request log of its own).
nlohmann::json listenerState(const FlowSandbox& f) {
  nlohmann::json state = f.server.state();
  state.erase("request_log");
  return state;
}

TEST(RemoteResolution, APasswordNeverGoesToAnotherPortOrProtocolOfTheHost) {
  struct Case {
    std::string title;
    CorvanServerOptions listener;
    bool configureListenersPortAsHttp;  // the server entry names the listener's port, over http
  };
  const std::vector<Case> cases = {
      {"another port, written in the URL", {}, false},
      {"https on the port configured for http", {.tls = true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    FlowSandbox f;
    CorvanServer listener(listenerState(f), c.listener);
    if (c.configureListenersPortAsHttp) {
      f.sandbox.writeConfig(configYaml(f.recorder.path(), "    - host: 127.0.0.1\n      port: \"" + listener.portText() +
                                                              "\"\n      protocol: http\n      username: alice\n"
                                                              "      password: tok-alice\n      api_version: v1\n"));
    }
    f.realGit({"remote", "set-url", "origin", listener.repoUrl("space/demo")});
    if (!listener.caFile().empty()) f.sandbox.setEnv("GIT_SSL_CAINFO", listener.caFile());
    ProcessResult fetch = f.git({"fetch", "origin"});
    EXPECT_NE(fetch.status, 0) << fetch;
    EXPECT_FALSE(listener.requests().empty()) << fetch;
    EXPECT_THAT(authorizationsSeenBy(listener), IsEmpty());
  }
}

// The incident as it happened: a server configured on a port of its own, and a remote on
// the same host without a port, where a listener on port 80 asks for a password.
TEST(RemoteResolution, APasswordNeverGoesToTheDefaultPortOfTheHost) {
  FlowSandbox f;
  std::unique_ptr<CorvanServer> listener;
  try {
    listener = std::make_unique<CorvanServer>(listenerState(f), CorvanServerOptions{.port = 80});
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << "port 80 is not free to listen on here: " << error.what();
  }
  f.realGit({"remote", "set-url", "origin", "http://127.0.0.1/space/demo.git"});
  ProcessResult fetch = f.git({"fetch", "origin"});
  EXPECT_NE(fetch.status, 0) << fetch;
  EXPECT_FALSE(listener->requests().empty()) << fetch;
  EXPECT_THAT(authorizationsSeenBy(*listener), IsEmpty());
  // Asked directly, the helper keeps quiet too.
  ProcessResult helper = f.sandbox.run("git-credential-qel", {"get"}, {.input = "protocol=http\nhost=127.0.0.1\n\n"});
  EXPECT_EQ(helper.status, 0) << helper;
  EXPECT_EQ(helper.out, "");
}

// Two identical repositories, each with a bare repository beside it, one worked on by the
// tool and one by the real git: whatever the tool adds to git's stderr shows as a difference.
class LocalOrigins : public ::testing::Test {
 protected:
  LocalOrigins() {
    const std::string seed = f.sandbox.makeRepo("seed");
    for (const char* side : {"tool", "real"}) {
      const std::string root = f.sandbox.path(side);
      f.sandbox.git(f.sandbox.root(), {"clone", "-q", "--bare", seed, root + "/b.git"});
      f.sandbox.git(f.sandbox.root(), {"clone", "-q", root + "/b.git", root + "/w"});
    }
  }
  // The same command in both; its stderr with each side's folder written as ROOT.
  void expectGitsOwnStderr(const Args& args) {
    const std::string tool = f.sandbox.path("tool");
    const std::string real = f.sandbox.path("real");
    ProcessResult ours = f.git(args, tool + "/w");
    ProcessResult theirs = f.sandbox.runGit(args, {.workdir = real + "/w"});
    EXPECT_EQ(ours.status, theirs.status) << ours;
    EXPECT_EQ(withRoot(ours.err, tool), withRoot(theirs.err, real));
  }
  void bothGit(const Args& args) {
    for (const char* side : {"tool", "real"}) f.sandbox.git(f.sandbox.path(side) + "/w", args);
  }
  void bothWrite(const std::string& file, const std::string& content) {
    for (const std::string side : {"tool", "real"}) f.sandbox.writeFile(side + "/w/" + file, content);
  }
  static std::string withRoot(std::string text, const std::string& root) {
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) text.replace(at, root.size(), "ROOT");
    return text;
  }

  FlowSandbox f;
};

TEST_F(LocalOrigins, CommitPushAndPullSayExactlyWhatGitSays) {
  const std::vector<std::pair<std::string, std::function<std::string(const std::string&)>>> forms = {
      {"absolute path", [](const std::string& root) { return root + "/b.git"; }},
      {"relative path", [](const std::string&) { return std::string("../b.git"); }},
      {"file URL", [](const std::string& root) { return "file://" + root + "/b.git"; }},
  };
  int round = 0;
  for (const auto& [title, origin] : forms) {
    SCOPED_TRACE(title);
    for (const char* side : {"tool", "real"}) {
      const std::string root = f.sandbox.path(side);
      f.sandbox.git(root + "/w", {"remote", "set-url", "origin", origin(root)});
    }
    bothWrite("code.c", numbered(++round * 20));
    bothGit({"add", "code.c"});
    expectGitsOwnStderr({"commit", "-q", "-m", "round " + std::to_string(round)});
    expectGitsOwnStderr({"commit", "--allow-empty", "-m", "empty " + std::to_string(round)});
    expectGitsOwnStderr({"push"});
    bothGit({"reset", "-q", "--hard", "HEAD~2"});
    // A mode of the user's own: the tool adds nothing, so it has nothing to say.
    expectGitsOwnStderr({"pull", "--no-rebase"});
  }
  EXPECT_THAT(f.takeRequests("api"), IsEmpty());
}

}  // namespace
}  // namespace qel::testing
