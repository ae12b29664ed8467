// The guarded flows of qel.exe in front of git for Windows, against the local Corvan
// server: credentials routed to the tool's helper, the identity check, the line limits
// with an ignore-rule file, the allowed pushers, the review flow's ref, qel check, a
// binary plugin's hook, and clone and pull.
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
using nlohmann::json;

// Each test puts the sandbox's repository, settings or server into a known state, runs commands
// through the tool, and compares exit status and output with the local head or the server's refs.
// Setup steps such as tagging or staging go to the real git directly. googletest builds a new
// fixture object for every test, so tests do not share f.
class Flows : public ::testing::Test {
 protected:
  WindowsFlowSandbox f;
};

TEST_F(Flows, FetchAndPushAskTheToolsHelperAndNeverTheUsers) {
  // The user's own helper would answer; only its record tells whether git asked it.
  const std::string record = f.sandbox.path("user-helper.calls");
  f.sandbox.setEnv("QEL_RECORD_FILE", record);
  // The helper is appended to the sandbox's gitconfig, since overwriting the file would drop the
  // settings already in it; an unreadable file counts as empty.
  auto global = platform::readFile(f.sandbox.path("gitconfig"));
  f.sandbox.writeFile("gitconfig", global.value_or("") + "[credential]\n\thelper = " + winePath(QEL_RECORD_CHILD) + "\n");
  // The result is dropped: requests from before this point must not be counted as the fetch's.
  f.takeRequests("git");

  ProcessResult fetch = f.git({"fetch", "origin"});
  ASSERT_EQ(fetch.status, 0) << fetch;
  expectRoutedRequests(f.takeRequests("git"));

  f.realGit({"tag", "t1"});
  ProcessResult push = f.git({"push", "origin", "t1"});
  ASSERT_EQ(push.status, 0) << push;
  EXPECT_THAT(push.err, HasSubstr(" INFO execute normal push with qel credential\n"));
  expectRoutedRequests(f.takeRequests("git"));
  // t1 is a lightweight tag, so its ref holds the commit id itself; an annotated tag would have an
  // id of its own.
  EXPECT_EQ(f.serverRef("refs/tags/t1"), f.head());
  EXPECT_FALSE(platform::exists(record));
}

TEST_F(Flows, CloneAndPullAreRouted) {
  f.takeRequests("git");
  const std::string copy = f.sandbox.path("copy");
  ProcessResult clone = f.git({"clone", "-q", f.repoUrl(), copy}, f.sandbox.root());
  ASSERT_EQ(clone.status, 0) << clone;
  EXPECT_TRUE(platform::exists(platform::joinPath(copy, "README.md")));
  expectRoutedRequests(f.takeRequests("git"));

  const std::string theirs = f.advanceServer();
  ProcessResult pull = f.git({"pull", "-q"});
  ASSERT_EQ(pull.status, 0) << pull;
  EXPECT_THAT(pull.err, HasSubstr(" INFO pull with args: [--no-rebase -q]\n"));
  // The local branch has no commit of its own, so even with --no-rebase the pull fast-forwards and
  // the head becomes the server's commit.
  EXPECT_EQ(f.head(), theirs);
  expectRoutedRequests(f.takeRequests("git"));
}

TEST_F(Flows, IdentityMismatchIsRefusedAndNothingIsCommitted) {
  f.realGit({"config", "user.name", "bob"});
  f.write("README.md", "staged\n");
  f.realGit({"add", "README.md"});
  const std::string before = f.head();
  ProcessResult result = f.git({"commit", "-m", "refused"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.out, HasSubstr("account name does not match, local 'bob' <> remote 'alice'\n"));
  EXPECT_THAT(result.out, HasSubstr("  - git config user.name \"alice\"\n"));
  EXPECT_THAT(result.err, HasSubstr(" FATA invalid account\n"));
  EXPECT_EQ(f.head(), before);
}

TEST_F(Flows, CommitLineLimitHonoursTheCommittedIgnoreRules) {
  ProcessResult first;
  expectIgnoreRuleTakesEffectOnceCommitted(f, first);
  EXPECT_THAT(first.err, HasSubstr(" INFO commit line validator check file gen/big.c, add: 38 del: 0\n"));
}

TEST_F(Flows, CheckCountsAsTheCommitDoes) {
  f.commitChange("code.c", numbered(10), "code");
  f.settings({{"commit_limit_enabled", true}, {"commit_limit_total_lines", 3}});
  // Eight lines stay and the last two of ten give way to A to F: 6 added, 2 deleted. The limit
  // counts the difference, 6 - 2 = 4, which is over 3.
  f.write("code.c", "1\n2\n3\n4\n5\n6\n7\n8\nA\nB\nC\nD\nE\nF\n");
  f.realGit({"add", "-A"});
  ProcessResult refused = f.sandbox.run("qel.exe", {"check"}, {.workdir = f.work});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.out, HasSubstr("repository: space/demo (remote origin, branch main)\n"));
  EXPECT_THAT(refused.out, HasSubstr("    code.c  +6 -2\n"));
  EXPECT_THAT(refused.out, ::testing::EndsWith("commit would be refused: commit lines exceeds limit total: 4 > 3\n"));
  // The change is still staged after the check, so the commit meets the same lines and must reach
  // the same total.
  ProcessResult commit = f.git({"commit", "-m", "too much"});
  EXPECT_EQ(commit.status, 1) << commit;
  EXPECT_THAT(commit.err, HasSubstr(" FATA commit lines exceeds limit total: 4 > 3\n"));
}

TEST_F(Flows, PushLineLimitMeasuresAgainstTheTrackingBranch) {
  growKnownFileUnderPushLimit(f);

  ProcessResult refused = f.git({"push"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr(" INFO push line validator check file code.c, add: 3 del: 0\n"));
  EXPECT_THAT(refused.err, HasSubstr(" FATA push lines exceeds limit total: 3 > 2\n"));
  EXPECT_NE(f.serverRef("main"), f.head());

  // Only the limit changes: the same commit now measures 3 against 3 and passes, so a total equal
  // to the limit is allowed.
  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 3}});
  ProcessResult passed = f.git({"push"});
  ASSERT_EQ(passed.status, 0) << passed;
  EXPECT_EQ(f.serverRef("main"), f.head());
}

TEST_F(Flows, OnlyAllowedUsersMayPush) { expectOnlyAllowedUsersMayPush(f); }

TEST_F(Flows, ReviewFlowPushesToTheReviewRef) {
  f.settings({{"plflow_enabled", true}});
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  // The server's main moves on before the local commit, so the histories diverge and the pull
  // inside the push has to merge. The id is kept to show that main was not pushed to.
  const std::string serverMain = f.advanceServer();
  f.commitChange("mine.c", "m\n", "mine");
  ProcessResult result = f.git({"push"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO pull remote code: pull --no-rebase origin main\n"));
  // The head is read after the push, so it is the merge commit, not the commit of mine.c.
  EXPECT_EQ(f.serverRef("refs/for/main#alice"), f.head());
  EXPECT_EQ(f.serverRef("main"), serverMain);
}

TEST_F(Flows, BinaryPluginsPreCommitHookDecidesTheCommit) {
  // The file named as the folder makes it a binary plugin; what runs is that name plus ".exe".
  f.sandbox.writeFile("home/.qel/plugins/lint/lint", "");
  auto program = platform::readFile(winePath(QEL_PLUGIN_STANDIN));
  ASSERT_TRUE(program.has_value());
  f.sandbox.writeFile("home/.qel/plugins/lint/lint.exe", *program);
  f.write(".git/QEL_PLUGINS", "lint\n");
  f.write("README.md", "changed\n");
  const std::string before = f.head();

  // The variable is set for this run alone. The hook's status 3 comes back as the exit status,
  // where the tool's own refusals above give 1.
  ProcessResult refused = f.sandbox.run("git.exe", {"commit", "-a", "-m", "hooked"},
                                        {.workdir = f.work, .env = {"QEL_TEST_HOOK_STATUS=3"}});
  EXPECT_EQ(refused.status, 3) << refused;
  EXPECT_THAT(refused.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n---> binary hook ran\n"));
  EXPECT_EQ(f.head(), before);

  // README.md is still uncommitted after the refusal, so the same change can be tried again
  // without the variable.
  ProcessResult passed = f.git({"commit", "-q", "-a", "-m", "hooked"});
  ASSERT_EQ(passed.status, 0) << passed;
  EXPECT_THAT(passed.err, HasSubstr("---> binary hook ran\n"));
  EXPECT_EQ(f.lastSubject(), "hooked\n");
}

}  // namespace
}  // namespace qel::testing
