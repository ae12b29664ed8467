// git runs for a remote on a configured server take their credentials from the tool's own
// helper and send the tool's user agent, with the user's helper hidden; other remotes and
// the commands that never talk to a server get plain git; no secret ever shows.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;

// The flows' setting, with a temporary folder of its own and a credential helper of the
// user's in the global git configuration.
class CredentialRouting : public ::testing::Test {
 protected:
  CredentialRouting() {
    EXPECT_TRUE(platform::makeDirs(tmp()));
    sandbox.setEnv("TMPDIR", tmp());
    // The user's own helper answers with valid credentials, so a run that asked it would
    // still succeed: only its record tells.
    userHelper = sandbox.writeFile("user-helper",
                                   "#!/bin/sh\necho \"$@\" >> '" + sandbox.path("user-helper.calls") +
                                       "'\nprintf 'username=alice\\npassword=pw-alice\\n'\n",
                                   0755);
    addToGlobalGitConfig("[credential]\n\thelper = " + userHelper + "\n");
  }

  void configure(const std::string& host, bool debug = false) { f.configure(host, debug); }

  void addToGlobalGitConfig(const std::string& text) {
    auto current = platform::readFile(sandbox.path("gitconfig"));
    sandbox.writeFile("gitconfig", current.value_or("") + text);
  }

  std::string tmp() const { return sandbox.path("tmp"); }
  std::vector<std::string> tmpEntries() const { return platform::listDir(tmp()).value_or(std::vector<std::string>{"?"}); }
  // The routing changes no configuration file: git is never asked to edit one.
  bool configEdited() const {
    for (const auto& call : recorder.callsOf("config")) {
      if (std::find(call.begin(), call.end(), "--unset") != call.end()) return true;
    }
    return false;
  }
  bool userHelperAsked() const { return platform::exists(sandbox.path("user-helper.calls")); }

  ProcessResult git(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    return sandbox.run("git", args, {.workdir = work, .env = env});
  }

  // The git requests the server saw since the last call.
  std::vector<json> gitRequests() {
    std::vector<json> seen = f.takeRequests("git");
    server.clearRequests();
    return seen;
  }

  FlowSandbox f;
  CorvanServer& server = f.server;
  QelSandbox& sandbox = f.sandbox;
  FakeGit& recorder = f.recorder;
  const std::string& work = f.work;
  std::string userHelper;
};

TEST_F(CredentialRouting, FetchPushAndCloneUseTheToolsCredentialsAndUserAgent) {
  ProcessResult fetch = git({"fetch", "origin"});
  ASSERT_EQ(fetch.status, 0) << fetch;
  expectRoutedRequests(gitRequests());
  EXPECT_EQ(recorder.callsOf("-c").back(), routed({"fetch", "origin"}));

  // Options before the sub-command keep the tool's own push and clone, which reach the
  // server the same way.
  f.realGit({"tag", "t1"});
  ProcessResult push = git({"--no-pager", "push", "origin", "t1"});
  ASSERT_EQ(push.status, 0) << push;
  expectRoutedRequests(gitRequests());
  EXPECT_EQ(f.serverRef("refs/tags/t1"), f.head());

  ProcessResult clone = git({"--no-pager", "clone", "-q", f.repoUrl(), sandbox.path("copy")});
  ASSERT_EQ(clone.status, 0) << clone;
  expectRoutedRequests(gitRequests());
  EXPECT_TRUE(platform::exists(sandbox.path("copy/README.md")));

  EXPECT_FALSE(userHelperAsked());
  EXPECT_FALSE(configEdited());
  EXPECT_THAT(tmpEntries(), IsEmpty());
}

TEST_F(CredentialRouting, AFailedRoutedRunLeavesNoCopyBehindAndKeepsGitsStatus) {
  ProcessResult plain = sandbox.runGit({"fetch", "origin", "refs/heads/no-such-branch"}, {.workdir = work});
  ProcessResult routed = git({"fetch", "origin", "refs/heads/no-such-branch"});
  EXPECT_NE(routed.status, 0);
  EXPECT_EQ(routed.status, plain.status) << routed;
  EXPECT_FALSE(configEdited());
  EXPECT_THAT(tmpEntries(), IsEmpty());
}

TEST_F(CredentialRouting, LogConfigAndDiffAreNeverRouted) {
  const std::vector<std::vector<std::string>> commands = {
      {"log", "-1", "--format=%s"}, {"config", "user.name"}, {"diff", "--stat"}};
  for (const auto& args : commands) {
    ProcessResult result = git(args);
    ProcessResult plain = sandbox.runGit(args, {.workdir = work});
    EXPECT_EQ(result.status, plain.status) << result;
    EXPECT_EQ(result.out, plain.out);
  }
  // The runs themselves, without the queries that chose them: exactly the user's words.
  std::vector<std::vector<std::string>> runs;
  for (auto& call : recorder.calls()) {
    bool users = std::find(commands.begin(), commands.end(), call) != commands.end();
    if (users || call.front() == "-c") runs.push_back(call);
  }
  EXPECT_EQ(runs, commands);
  EXPECT_FALSE(configEdited());
}

TEST_F(CredentialRouting, AnOutOfScopeRemoteGetsPlainGit) {
  configure("corvan.example");
  ProcessResult fetch = git({"fetch", "origin"});
  ASSERT_EQ(fetch.status, 0) << fetch;
  auto requests = gitRequests();
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) EXPECT_THAT(request["user_agent"].get<std::string>(), StartsWith("git/"));
  EXPECT_THAT(recorder.calls().back(), ElementsAre("fetch", "origin"));
  // The user's own helper is in effect for plain git.
  EXPECT_TRUE(userHelperAsked());
}

TEST_F(CredentialRouting, TheSshWayHandsTheUserAgentToSsh) {
  sandbox.git(work, {"remote", "set-url", "origin", "ssh://git@" + server.host() + ":2222/space/demo.git"});
  std::string sshLog = sandbox.path("ssh.calls");
  std::string sshDir = sandbox.path("ssh-bin");
  sandbox.writeFile("ssh-bin/ssh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + sshLog + "'\nexit 255\n", 0755);
  std::string path = sshDir + ":" + sandbox.path("helpers") + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin");

  // The tool's ssh command replaces one the user set.
  ProcessResult fetch = git({"fetch", "origin"}, {"PATH=" + path, "GIT_SSH_COMMAND=/bin/false"});
  EXPECT_NE(fetch.status, 0);
  auto lines = platform::readFile(sshLog);
  ASSERT_TRUE(lines) << fetch;
  EXPECT_THAT(*lines, StartsWith("-o\nSetEnv=SSH_USER_AGENT=" + qelUserAgent() + "\n"));
  EXPECT_THAT(*lines, HasSubstr("git@" + server.host() + "\n"));
  EXPECT_THAT(recorder.calls().back(), ElementsAre("fetch", "origin"));
  EXPECT_TRUE(gitRequests().empty());
}

TEST_F(CredentialRouting, AHelperDeclaredTwiceInOneFileIsHiddenToo) {
  addToGlobalGitConfig("[credential]\n\thelper = " + userHelper + "\n");
  ProcessResult fetch = git({"fetch", "origin"});
  ASSERT_EQ(fetch.status, 0) << fetch;
  expectRoutedRequests(gitRequests());
  EXPECT_EQ(recorder.callsOf("-c").back(), routed({"fetch", "origin"}));
  EXPECT_FALSE(userHelperAsked());
  EXPECT_FALSE(configEdited());
  EXPECT_THAT(tmpEntries(), IsEmpty());
}

TEST_F(CredentialRouting, AConfigurationValueHoldingALineBreakDoesNotBreakRouting) {
  // Read line by line, the second line of this value would look like a helper declared in
  // a file that does not exist, listed before the user's real one.
  std::string global = platform::readFile(sandbox.path("gitconfig")).value_or("");
  sandbox.writeFile("gitconfig", "[qel]\n\tnote = \"one\\nglobal\\tfile:/nowhere\\tcredential.helper=other\"\n" + global);
  ASSERT_EQ(sandbox.git(work, {"config", "qel.note"}), "one\nglobal\tfile:/nowhere\tcredential.helper=other\n");
  ProcessResult fetch = git({"fetch", "origin"});
  ASSERT_EQ(fetch.status, 0) << fetch;
  expectRoutedRequests(gitRequests());
  EXPECT_FALSE(userHelperAsked());
  EXPECT_FALSE(configEdited());
  EXPECT_THAT(tmpEntries(), IsEmpty());
}

TEST_F(CredentialRouting, NoSecretShowsWithDebugOnAndGitTracing) {
  configure(server.host(), /*debug=*/true);
  const std::vector<std::string> tracing = {"GIT_TRACE=1", "GIT_TRACE_CURL=1", "GIT_CURL_VERBOSE=1"};
  auto login = [&](const std::vector<std::string>& flags, const std::string& input) {
    return sandbox.run("qel", concat({"login", "--host", server.baseUrl(), "-u", "alice"}, flags),
                       {.input = input, .env = tracing});
  };
  // Version 2 chosen at the menu, then version 1 again, which the repository is served by.
  ProcessResult loginV2 = login({"-p", "tok-alice"}, "2\n");
  ASSERT_EQ(loginV2.status, 0) << loginV2;
  ProcessResult loginV1 = login({"-p", "tok-alice", "--api-version", "v1"}, "");
  ASSERT_EQ(loginV1.status, 0) << loginV1;
  ProcessResult refused = login({"-p", "not-her-token", "--api-version", "v1"}, "");
  ASSERT_EQ(refused.status, 1) << refused;

  // The push flow asks the server with the request trace on, then pushes routed.
  sandbox.commitFile(work, "notes.txt", "traced\n", "a traced push");
  ProcessResult push = git({"push"}, tracing);
  ASSERT_EQ(push.status, 0) << push;
  // A pass-through that is routed (an option before a guarded command keeps it guarded).
  ProcessResult passed = git({"--no-pager", "fetch", "origin"}, tracing);
  ASSERT_EQ(passed.status, 0) << passed;

  // The debug lines and traces were written, so the check below is not vacuous.
  EXPECT_THAT(loginV2.err, HasSubstr("DEBU validateRemote: v2, accountURL: /api/v2/qel/user, token: alice:******"));
  EXPECT_THAT(loginV1.err, HasSubstr("DEBU validateRemote: v1, accountURL: /api/v1/user, token: ******"));
  EXPECT_THAT(push.err, HasSubstr("Authorization: Bearer ******"));
  EXPECT_THAT(push.err, HasSubstr("trace: "));
  EXPECT_THAT(passed.err, HasSubstr("trace: "));
  const std::vector<std::string> secrets = {"tok-alice", "pw-alice", "not-her-token",
                                            platform::protect::base64Encode("alice:tok-alice"),
                                            platform::protect::base64Encode("alice:pw-alice")};
  for (const ProcessResult* result : {&loginV2, &loginV1, &refused, &push, &passed}) {
    for (const auto& secret : secrets) {
      EXPECT_THAT(result->out, Not(HasSubstr(secret)));
      EXPECT_THAT(result->err, Not(HasSubstr(secret)));
    }
  }
}

TEST_F(CredentialRouting, NoHelperOfTheUsersCommandLineEverGetsTheToolsPassword) {
  const std::string store = sandbox.path("stored-credentials");
  f.realGit({"tag", "t1"});
  const std::vector<std::string> helpers = {"credential.helper=store --file=" + store,
                                            "credential." + server.baseUrl() + ".helper=store --file=" + store};
  const std::vector<std::vector<std::string>> commands = {
      {"fetch", "origin"},
      {"ls-remote", "origin"},
      {"push", "origin", "t1"},
      {"clone", "-q", f.repoUrl(), sandbox.path("copy")},
  };
  for (const auto& helper : helpers) {
    for (const auto& command : commands) {
      SCOPED_TRACE(helper + " " + command.front());
      (void)platform::removeAll(sandbox.path("copy"));
      ProcessResult result = git(concat({"-c", helper}, command));
      ASSERT_EQ(result.status, 0) << result;
      expectRoutedRequests(gitRequests());
      EXPECT_FALSE(platform::exists(store)) << platform::readFile(store).value_or("");
    }
  }
  EXPECT_FALSE(userHelperAsked());
}

TEST_F(CredentialRouting, ARunJudgedOffTheServersGetsNoPasswordAfterARedirect) {
  // The user pointed git's helper at the tool by hand; the remote's old address is on no
  // configured server, and the server sends git on to its configured address.
  sandbox.writeFile("gitconfig", "[credential]\n\thelper = qel\n");
  const std::string port = server.portText();
  server.editState([&](json& state) {
    state["answers"] = json::array({{{"path", "/old/demo.git/info/refs"},
                                     {"status", 301},
                                     {"headers",
                                      {{"Location", "http://" + server.host() + ":" + port +
                                                        "/space/demo.git/info/refs?service=git-upload-pack"}}}}});
  });
  sandbox.git(work, {"remote", "set-url", "origin", "http://127.1:" + port + "/old/demo.git"});
  for (const auto& command : std::vector<std::vector<std::string>>{{"ls-remote", "origin"}, {"fetch", "origin"}}) {
    SCOPED_TRACE(command.front());
    ProcessResult result = git(command);
    EXPECT_NE(result.status, 0) << result;
    // git followed the redirect to the configured address and found no password there.
    EXPECT_THAT(result.err, HasSubstr("could not read Username for 'http://" + server.host() + ":" + port + "'"));
    for (const auto& request : gitRequests()) EXPECT_TRUE(request["account"].is_null()) << request;
  }
  // Routed runs are still answered by the same helper.
  sandbox.git(work, {"remote", "set-url", "origin", f.repoUrl()});
  ProcessResult routedFetch = git({"fetch", "origin"});
  ASSERT_EQ(routedFetch.status, 0) << routedFetch;
  expectRoutedRequests(gitRequests());
}

}  // namespace
}  // namespace qel::testing
