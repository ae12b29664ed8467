// git pull and git clone: routed through the tool's credentials and user agent for a
// remote on a configured server, plain otherwise; a pull never rebases unless asked to.
#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

// A host no server is configured for; nothing listens there.
const std::string kElsewhere = "http://127.0.0.2:9/space/demo.git";

class PullClone : public ::testing::Test {
 protected:
  void expectToolCredentials() {
    auto requests = f.takeRequests("git");
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
      EXPECT_EQ(request["user_agent"], qelUserAgent()) << request;
      if (request["status"] == 200) {
        EXPECT_EQ(request["account"], "alice") << request;
      }
    }
  }
  // Someone else's commit on the server's main.
  std::string advanceServer() { return f.advanceServer(); }

  FlowSandbox f;
};

TEST_F(PullClone, PullFromTheServerAddsNoRebaseAndUsesTheToolsCredentials) {
  const std::string theirs = advanceServer();
  ProcessResult result = f.git({"pull", "-q"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO pull with args: [--no-rebase -q]\n"));
  EXPECT_THAT(result.err, HasSubstr(" INFO pull with corvan backend\n"));
  EXPECT_THAT(f.gitCalls("pull"), ElementsAre(routed({"pull", "--no-rebase", "-q"})));
  EXPECT_EQ(f.head(), theirs);
  expectToolCredentials();
}

TEST_F(PullClone, ChosenModesPassUnchanged) {
  for (const Args& mode : {Args{"--ff-only"}, Args{"--rebase"}, Args{"-r"}, Args{"--rebase=false"}}) {
    Args args = {"pull", "-q"};
    args.insert(args.end(), mode.begin(), mode.end());
    ProcessResult result = f.git(args);
    ASSERT_EQ(result.status, 0) << result;
    Args expected = {"pull", "-q"};
    expected.insert(expected.end(), mode.begin(), mode.end());
    EXPECT_EQ(f.gitCalls("pull").back(), routed(expected));
  }
}

TEST_F(PullClone, TheFirstArgumentNamingARemoteChoosesIt) {
  f.configure(f.server.host(), true);
  f.realGit({"remote", "add", "mirror", kElsewhere});
  ProcessResult mirror = f.git({"pull", "-q", "mirror", "main"});
  EXPECT_NE(mirror.status, 0) << mirror;
  EXPECT_THAT(mirror.err, HasSubstr(" DEBU pull without corvan remote\n"));
  EXPECT_EQ(f.gitCalls("pull").back(), (Args{"pull", "-q", "mirror", "main"})) << "off the servers: git's own";

  ProcessResult origin = f.git({"pull", "-q", "origin", "main"});
  ASSERT_EQ(origin.status, 0) << origin;
  EXPECT_EQ(f.gitCalls("pull").back(), routed({"pull", "--no-rebase", "-q", "origin", "main"}));
}

TEST_F(PullClone, PullWithoutRemotesIsPlain) {
  const std::string local = f.sandbox.makeRepo("local");
  ProcessResult result = f.git({"pull"}, local);
  EXPECT_NE(result.status, 0) << result;
  EXPECT_THAT(f.gitCalls("pull"), ElementsAre(Args{"pull"}));
  EXPECT_THAT(f.takeRequests("api"), IsEmpty());
}

// Off every configured server the pull is git's own: the user's pull.rebase and pull.ff
// hold, and the tool adds no option and no line.
TEST_F(PullClone, PullOffTheServersIsGitsOwn) {
  const std::string upstream = f.sandbox.makeRepo("upstream");
  f.realGit({"remote", "add", "upstream", "file://" + upstream});
  f.realGit({"fetch", "-q", "upstream"});
  f.realGit({"branch", "-q", "--set-upstream-to=upstream/main"});
  f.realGit({"reset", "-q", "--hard", "upstream/main"});
  f.commitChange("mine.c", "m\n", "mine");
  f.sandbox.commitFile(upstream, "theirs.c", "t\n", "theirs");
  const std::string theirs = f.sandbox.git(upstream, {"rev-parse", "HEAD"});

  f.realGit({"config", "pull.ff", "only"});
  ProcessResult refused = f.git({"pull", "-q", "upstream", "main"});
  EXPECT_EQ(refused.status, 128) << refused;
  EXPECT_THAT(refused.err, Not(HasSubstr("INFO"))) << refused;
  EXPECT_NE(f.realGit({"rev-parse", "HEAD~1"}), theirs) << "nothing changed";
  f.realGit({"config", "--unset", "pull.ff"});

  f.realGit({"config", "pull.rebase", "true"});
  ProcessResult rebased = f.git({"pull", "-q"});
  ASSERT_EQ(rebased.status, 0) << rebased;
  EXPECT_EQ(rebased.err, "") << "nothing but what git says";
  EXPECT_EQ(f.realGit({"rev-parse", "HEAD~1"}), theirs) << "rebased onto theirs, no merge";
  EXPECT_EQ(f.realGit({"rev-list", "--count", "--merges", "HEAD"}), "0\n");
  EXPECT_EQ(f.gitCalls("pull").back(), (Args{"pull", "-q"}));
}

TEST_F(PullClone, CloneFromTheServerIsRouted) {
  ProcessResult result = f.git({"clone", "-q", f.repoUrl(), "copy"}, f.sandbox.root());
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO clone with qel\n"));
  EXPECT_THAT(f.gitCalls("clone"), ElementsAre(routed({"clone", "-q", f.repoUrl(), "copy"})));
  EXPECT_EQ(f.realGit({"rev-parse", "HEAD"}, f.sandbox.path("copy")), f.serverRef("main"));
  expectToolCredentials();
}

TEST_F(PullClone, CloneOfAnotherHostIsPlainWithTheArgumentsUnchanged) {
  f.configure(f.server.host(), true);
  ProcessResult result = f.git({"clone", "-q", kElsewhere, "copy"}, f.sandbox.root());
  EXPECT_NE(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" DEBU parsed url: {Protocol:http Host:127.0.0.2 Port:9 "));
  EXPECT_THAT(f.gitCalls("clone"), ElementsAre(Args{"clone", "-q", kElsewhere, "copy"}));
}

TEST_F(PullClone, CloneNeedsARepositoryOperandAndLeavesUnmodelledOnesToGit) {
  for (const Args& args : {Args{"clone"}, Args{"clone", "-b", "main"}}) {
    ProcessResult result = f.git(args, f.sandbox.root());
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" FATA no clone url specified\n"));
  }
  EXPECT_THAT(f.gitCalls("clone"), IsEmpty());
  // Without ".git" the address is no repository the tool models: git tries it as typed.
  const Args unmodelled = {"clone", "http://127.0.0.1:9/space/demo"};
  ProcessResult result = f.git(unmodelled, f.sandbox.root());
  EXPECT_EQ(result.status, 128) << result;
  EXPECT_THAT(result.err, ::testing::Not(HasSubstr("no clone url specified")));
  EXPECT_THAT(f.gitCalls("clone"), ElementsAre(unmodelled));
}

TEST_F(PullClone, ClonePasswordNeverShows) {
  f.configure(f.server.host(), true);
  const std::string url = "http://alice:s3cr3t-pw@127.0.0.2:9/space/demo.git";
  ProcessResult result = f.git({"clone", "-q", url, "copy"}, f.sandbox.root());
  EXPECT_NE(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" DEBU parsed url: "));
  EXPECT_THAT(result.err, ::testing::Not(HasSubstr("s3cr3t-pw")));
}

// A pull that chooses its own rebase mode runs as given, so it says what git says and no
// more; only the added --no-rebase is worth a line.
TEST(Pull, AChosenModeSaysWhatGitSays) {
  QelSandbox sandbox;
  // An address the flow can read (host "file"), so that it has nothing to warn about.
  std::string upstream = sandbox.makeRepo("upstream.git");
  for (const char* world : {"tool", "git"}) sandbox.git(sandbox.root(), {"clone", "-q", "file://" + upstream, world});
  for (const Args& pull : {Args{"pull", "--rebase"}, Args{"pull", "--no-rebase"}}) {
    SCOPED_TRACE(pull.back());
    sandbox.commitFile(upstream, "news.txt", pull.back() + "\n", "news " + pull.back());
    ProcessResult real = sandbox.runGit(pull, {.workdir = sandbox.path("git")});
    ASSERT_EQ(real.status, 0) << real;
    expectSameAsGit(sandbox.run("git", pull, {.workdir = sandbox.path("tool")}), real);
  }
}

}  // namespace
}  // namespace qel::testing
