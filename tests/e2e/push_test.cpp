// git push to a remote on a configured server: only tags by name, new branches with -u,
// the push line limit, the "pre-push" hooks and the allowed users for existing branches,
// and the review flow's refs; everything through the tool's credentials and user agent.
#include "support/flow_sandbox.hpp"
#include "support/flow_scenarios.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;

// The dry run that asks git which refs a push will change, before anything is checked.
Args dryRun(const Args& args) {
  return concat(concat(routed({"-c", "core.abbrev=no", "push"}), args),
                {"--porcelain", "--dry-run", "--no-verify", "--no-quiet"});
}

class Push : public ::testing::Test {
 protected:
  explicit Push(const std::string& apiVersion = "v1") : f(apiVersion) {}

  // Every git request reached the server with the tool's user agent, authenticated as alice.
  void expectToolCredentials() { expectRoutedRequests(f.takeRequests("git")); }

  FlowSandbox f;
};

TEST_F(Push, TwoOrMoreArgumentsMayOnlyNameATag) {
  const std::string seeded = f.serverRef("main");
  f.commitChange("a.c", "a\n", "local work");
  struct Case {
    std::vector<std::string> args;
    std::string denied;
  };
  const std::vector<Case> cases = {
      {{"push", "origin", "main"}, "main"},
      {{"push", "-u", "origin", "feature"}, "feature"},  // -u is an option, origin the remote
      {{"push", "origin", "refs/main"}, "refs/main"},
      {{"push", "origin", "refs/heads/main"}, "refs/heads/main"},
  };
  for (const auto& c : cases) {
    ProcessResult result = f.git(c.args);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" WARN only tags can be pushed directly\n"));
    EXPECT_THAT(result.err, HasSubstr(" FATA denied push ref " + c.denied + "\n"));
  }
  EXPECT_THAT(f.gitCalls("push"), IsEmpty());
  EXPECT_EQ(f.serverRef("main"), seeded);

  f.realGit({"tag", "t1"});
  f.takeRequests("git");
  ProcessResult tag = f.git({"push", "origin", "t1"});
  ASSERT_EQ(tag.status, 0) << tag;
  EXPECT_EQ(tag.out, "") << "the ref test keeps the tag's id to itself";
  EXPECT_THAT(tag.err, HasSubstr(" INFO execute normal push with qel credential\n"));
  EXPECT_EQ(f.serverRef("refs/tags/t1"), f.head());
  EXPECT_EQ(f.serverRef("main"), seeded);
  // git's own answer, judged in the tool's pre-push hook: no dry run first.
  EXPECT_THAT(f.gitCalls("push"), ElementsAre(judgedInHook(routed({"push", "origin", "t1"}))));
  expectToolCredentials();
}

TEST_F(Push, NewBranchGoesDirectlyWithUpstreamAndNothingElse) {
  f.enablePluginHook("lint", "pre-push", "exit 5");
  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 0}, {"ppm_create_users", {"bob"}}});
  f.realGit({"checkout", "-q", "-b", "feature"});
  f.commitChange("big.c", std::string(100, '\n'), "feature work");
  ProcessResult result = f.git({"push", "--force"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO push new branch directly\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("execute hook")));
  EXPECT_EQ(f.serverRef("feature"), f.head());
  // git refuses the push of a branch without upstream; the shortcut's own line is what git
  // is asked about, on the push URL.
  EXPECT_THAT(f.gitCalls("push"), ElementsAre(dryRun({"--force"}), dryRun({"origin", "feature"}),
                                              routed({"push", "-u", "origin", "feature"})));
  EXPECT_EQ(f.realGit({"config", "branch.feature.remote"}), "origin\n");
  expectToolCredentials();
}

TEST_F(Push, ExistingBranchWithAllSwitchesOffRunsHooksThenPushesTheArguments) {
  f.enablePluginHook("lint", "pre-push", "echo checked");
  f.commitChange("a.c", "a\n", "work");
  ProcessResult result = f.git({"push", "--quiet"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO execute pre-push hook\n"));
  EXPECT_THAT(result.err, HasSubstr("=======> execute hook lint.pre-push <=======\n---> checked\n"));
  EXPECT_THAT(result.err, HasSubstr(" INFO execute normal push with plenar flow disabled\n"));
  EXPECT_EQ(f.serverRef("main"), f.head());
  EXPECT_THAT(f.gitCalls("push"), ElementsAre(judgedInHook(routed({"push", "--quiet"}))));
  expectToolCredentials();
}

TEST_F(Push, LineLimitMeasuresAgainstTheTrackingBranch) {
  const std::string seeded = f.serverRef("main");
  // README.md grows too, but the built-in pattern leaves it out.
  growKnownFileUnderPushLimit(f, {{"README.md", "a\nb\nc\nd\ne\n"}});

  ProcessResult refused = f.git({"push"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr(" INFO push limit enabled\n"));
  EXPECT_THAT(refused.err, HasSubstr(" INFO push line threshold: 2\n"));
  EXPECT_THAT(refused.err, HasSubstr(" INFO push line validator check file code.c, add: 3 del: 0\n"));
  EXPECT_THAT(refused.err, HasSubstr(" INFO push line validator exclude file README.md by pattern\n"));
  EXPECT_THAT(refused.err, HasSubstr(" FATA push lines exceeds limit total: 3 > 2\n"));
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
  EXPECT_NE(f.serverRef("main"), f.head());

  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 3}});
  ProcessResult passed = f.git({"push"});
  ASSERT_EQ(passed.status, 0) << passed;
  EXPECT_EQ(f.serverRef("main"), f.head());
  EXPECT_NE(f.serverRef("main"), seeded);
}

TEST_F(Push, FailingPrePushHookStopsWithItsStatus) {
  const std::string seeded = f.serverRef("main");
  f.enablePluginHook("lint", "pre-push", "exit 4");
  f.commitChange("a.c", "a\n", "work");
  ProcessResult result = f.git({"push"});
  EXPECT_EQ(result.status, 4) << result;
  EXPECT_THAT(result.err, HasSubstr(" ERRO exit status 4\n"));
  EXPECT_EQ(f.serverRef("main"), seeded);
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
}

TEST_F(Push, OnlyAllowedUsersMayPush) { expectOnlyAllowedUsersMayPush(f); }

TEST_F(Push, MergeAmongTheNewestTwoSkipsLimitAndHooksButNotTheUsers) {
  f.enablePluginHook("lint", "pre-push", "exit 4");
  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 0}, {"ppm_create_users", {"alice"}}});
  f.realGit({"checkout", "-q", "-b", "side"});
  f.sandbox.writeFile("work/README.md", "1\n2\n3\n4\n");
  f.realGit({"commit", "-q", "-a", "-m", "side grows"});
  f.realGit({"checkout", "-q", "main"});
  f.commitChange("a.c", "a\n", "main moves");
  f.realGit({"merge", "-q", "--no-ff", "--no-edit", "side"});
  f.sandbox.writeFile("work/README.md", "1\n2\n3\n4\n5\n6\n7\n");
  f.realGit({"commit", "-q", "-a", "-m", "after the merge"});

  ProcessResult result = f.git({"push"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO find merge commit: "));
  EXPECT_THAT(result.err, HasSubstr(" INFO skip checks for merged commits\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("push limit enabled")));
  EXPECT_THAT(result.err, Not(HasSubstr("execute pre-push hook")));
  EXPECT_EQ(f.serverRef("main"), f.head());

  f.commitChange("b.c", "b\n", "one more");
  f.commitChange("c.c", "c\n", "and another");
  f.settings({{"ppm_create_users", {"bob"}}});
  ProcessResult denied = f.git({"push"});
  EXPECT_EQ(denied.status, 4) << "two plain commits on top: the hook runs again\n" << denied;
}

TEST_F(Push, ReviewFlowPullsThenPushesToTheReviewRefOfACoveredBranch) {
  f.settings({{"plflow_enabled", true}});
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  // Someone else moved main on the server meanwhile.
  const std::string serverMain = f.advanceServer();

  f.commitChange("mine.c", "m\n", "mine");
  ProcessResult result = f.git({"push", "--force"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO execute plenar flow push\n"));
  EXPECT_THAT(result.err, HasSubstr(" INFO plenar flow push branch main\n"));
  EXPECT_THAT(result.err, HasSubstr(" INFO pull remote code: pull --no-rebase origin main\n"));
  EXPECT_THAT(f.gitCalls("pull"), ElementsAre(routed({"pull", "--no-rebase", "origin", "main"})));
  // git started on the user's line while the server answered, and was stopped in its hook
  // before it sent anything, without a word: the review flow takes over, on the refs git had
  // handed the hook (no dry run asks them again).
  EXPECT_THAT(f.gitCalls("push"), ElementsAre(judgedInHook(routed({"push", "--force"})),
                                              routed({"push", "origin", "HEAD:refs/for/main#alice"})));
  EXPECT_THAT(result.err, Not(HasSubstr("error:")));
  EXPECT_EQ(f.serverRef("refs/for/main#alice"), f.head());
  EXPECT_THAT(result.err, HasSubstr("\nhint: pushed for review to refs/for/main#alice; main stays ahead of origin/main "
                                    "until the review is merged\n"));
  EXPECT_EQ(f.serverRef("main"), serverMain) << "the branch itself is never pushed";
  EXPECT_EQ(f.realGit({"rev-list", "--count", "--merges", "HEAD"}), "1\n") << "the pull merged theirs";
  expectToolCredentials();
}

// The review flow's count needs the server's refs before the pull. A push whose last answer
// took that flow lists them from its start, on a hint kept in the git folder; the hint is
// dropped the first time the answer says otherwise, and decides nothing.
TEST_F(Push, AfterAReviewFlowPushTheNextListsTheServersRefsFromItsStart) {
  const std::string hintFile = platform::joinPath(f.work, ".git/QEL_REVIEW_FLOW");
  auto listings = [this] { return f.gitCalls("ls-remote").size(); };
  f.settings({{"plflow_enabled", true}, {"push_limit_enabled", true}, {"push_limit_total_lines", 100}});
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  f.commitChange("a.c", "a\n", "first");
  ProcessResult reviewed = f.git({"push"});
  ASSERT_EQ(reviewed.status, 0) << reviewed;
  EXPECT_EQ(listings(), 1u) << "listed once the answer named the review flow";
  EXPECT_EQ(platform::readFile(hintFile).value_or("<missing>"), std::string("origin\0main\n", 12));

  f.commitChange("a.c", "a\nb\n", "second");
  ProcessResult again = f.git({"push"});
  ASSERT_EQ(again.status, 0) << again;
  EXPECT_EQ(listings(), 2u) << "listed from the start, and not again after the answer";
  EXPECT_EQ(f.serverRef("refs/for/main#alice"), f.head());

  f.settings({{"plflow_enabled", false}, {"push_limit_enabled", true}, {"push_limit_total_lines", 100}});
  f.commitChange("a.c", "a\nb\nc\n", "third");
  ProcessResult checked = f.git({"push"});
  ASSERT_EQ(checked.status, 0) << checked;
  EXPECT_EQ(f.serverRef("main"), f.head());
  EXPECT_EQ(listings(), 3u) << "the hint still started a listing";
  EXPECT_FALSE(platform::exists(hintFile)) << "and was dropped";

  f.commitChange("a.c", "a\nb\nc\nd\n", "fourth");
  ProcessResult plain = f.git({"push"});
  ASSERT_EQ(plain.status, 0) << plain;
  EXPECT_EQ(listings(), 3u);
}

TEST_F(Push, ReviewFlowPushesAnUncoveredBranchToTheUsersRef) {
  f.settings({{"plflow_enabled", true}});
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  f.realGit({"checkout", "-q", "-b", "dev"});
  f.realGit({"push", "-q", f.bare, "dev"});
  f.commitChange("dev.c", "d\n", "dev work");
  ProcessResult result = f.git({"push"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, Not(HasSubstr("plenar flow push branch")));
  EXPECT_THAT(f.gitCalls("push"),
              ElementsAre(dryRun({}), dryRun({"origin", "dev"}), routed({"push", "origin", "HEAD:user/alice/dev"})));
  EXPECT_EQ(f.serverRef("refs/heads/user/alice/dev"), f.head());
  EXPECT_THAT(result.err, HasSubstr("hint: pushed for review to refs/heads/user/alice/dev; dev stays ahead of origin/dev"));
  EXPECT_NE(f.serverRef("dev"), f.head());
}

TEST_F(Push, ReviewFlowDetectionFailureEndsThePush) {
  f.settings({{"plflow_enabled", true}});
  f.commitChange("a.c", "a\n", "work");
  f.server.editState([](json& state) {
    state["answers"] = json::array({{{"path", "/api/v1/repos/space%2Fdemo/rules"}, {"status", 500}, {"json", {{"message", "boom"}}}}});
  });
  ProcessResult result = f.git({"push"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(" FATA failed to detect plenar flow branch: "));
  EXPECT_THAT(f.gitCalls("pull"), IsEmpty());
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
}

TEST_F(Push, RemoteOffTheConfiguredServersIsPlain) {
  f.configure("elsewhere.example", true);
  f.commitChange("a.c", "a\n", "work");
  ProcessResult result = f.git({"push", "origin", "main"});
  // Without the tool's helper the server refuses: plain git has no credentials.
  EXPECT_NE(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" DEBU origin remote is not in scope\n"));
  EXPECT_THAT(result.err, HasSubstr(" DEBU execute normal push\n"));
  EXPECT_THAT(f.gitCalls("push"), ElementsAre(std::vector<std::string>{"push", "origin", "main"}));
  EXPECT_THAT(f.takeRequests("api"), IsEmpty());
}

class PushV2 : public Push {
 protected:
  PushV2() : Push("v2") {}
};

TEST_F(PushV2, ForcedReviewAnswerSendsTheBranchToReview) {
  f.setRepo("branch_permissions", {{"main", {{"forceReview", 1}, {"ppmCreateUser", {"alice"}}}}});
  f.commitChange("a.c", "a\n", "work");
  ProcessResult result = f.git({"push"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(f.gitCalls("push"),
              ElementsAre(judgedInHook(routed({"push"})), routed({"push", "origin", "HEAD:refs/for/main#alice"})));
  EXPECT_THAT(result.err, Not(HasSubstr("error:")));
  EXPECT_EQ(f.serverRef("refs/for/main#alice"), f.head());

  f.setRepo("branch_permissions", {{"main", {{"forceReview", 2}, {"pushLine", 1}}}});
  f.realGit({"push", "-q", f.bare, "HEAD:refs/heads/main"});
  f.realGit({"fetch", "-q", f.bare, "main:refs/remotes/origin/main"});
  f.sandbox.writeFile("work/a.c", "a\nb\nc\n");
  f.realGit({"commit", "-q", "-a", "-m", "growth"});
  ProcessResult limited = f.git({"push"});
  EXPECT_EQ(limited.status, 1) << limited;
  EXPECT_THAT(limited.err, HasSubstr(" FATA push lines exceeds limit total: 2 > 1\n"));
}

// A tag named like the branch makes git's shortest name for the branch "heads/main"; the
// server is asked for the branch by its own name, so its limit holds.
TEST_F(PushV2, TheServerIsAskedForTheBranchByItsName) {
  f.setRepo("branch_permissions", {{"main", {{"forceReview", 2}, {"pushLine", 1}}}});
  f.commitChange("a.c", "a\n", "work");
  f.realGit({"push", "-q", f.bare, "HEAD:refs/heads/main"});
  f.realGit({"fetch", "-q", f.bare, "main:refs/remotes/origin/main"});
  f.realGit({"tag", "main"});
  f.sandbox.writeFile("work/a.c", "a\nb\nc\n");
  f.realGit({"commit", "-q", "-a", "-m", "growth"});
  ProcessResult limited = f.git({"push", "origin"});
  EXPECT_EQ(limited.status, 1) << limited;
  EXPECT_THAT(limited.err, HasSubstr(" FATA push lines exceeds limit total: 2 > 1\n"));
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
}

}  // namespace
}  // namespace qel::testing
