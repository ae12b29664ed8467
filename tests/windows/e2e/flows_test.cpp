// The guarded flows of qel.exe in front of git for Windows, against the local Corvan
// server: credentials routed to the tool's helper, the identity check, the line limits
// with an ignore-rule file, the allowed pushers, the review flow's ref, qel check, a
// binary plugin's hook, and clone and pull.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flow_sandbox.hpp"
#include "support/windows_flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;

class Flows : public ::testing::Test {
 protected:
  void write(const std::string& file, const std::string& content) { f.sandbox.writeFile("work/" + file, content); }
  void commitChange(const std::string& file, const std::string& content, const std::string& message) {
    write(file, content);
    f.realGit({"add", file});
    f.realGit({"commit", "-q", "-m", message});
  }
  void settings(json advanced) { f.setRepo("advanced_settings", std::move(advanced)); }
  std::string lastSubject() { return f.realGit({"log", "-1", "--format=%s"}); }
  // Someone else's commit on the server's main; its new id.
  std::string advanceServer() {
    const std::string other = f.sandbox.path("other");
    f.sandbox.git(f.sandbox.root(), {"clone", "-q", f.bare, other});
    f.sandbox.writeFile("other/theirs.c", "t\n");
    f.sandbox.git(other, {"add", "theirs.c"});
    f.sandbox.git(other, {"commit", "-q", "-m", "theirs"});
    f.sandbox.git(other, {"push", "-q", "origin", "main"});
    return f.serverRef("main");
  }

  WindowsFlowSandbox f;
};

TEST_F(Flows, FetchAndPushAskTheToolsHelperAndNeverTheUsers) {
  // The user's own helper would answer; only its record tells whether git asked it.
  const std::string record = f.sandbox.path("user-helper.calls");
  f.sandbox.setEnv("QEL_RECORD_FILE", record);
  auto global = platform::readFile(f.sandbox.path("gitconfig"));
  f.sandbox.writeFile("gitconfig", global.value_or("") + "[credential]\n\thelper = " + winePath(QEL_RECORD_CHILD) + "\n");
  f.takeRequests("git");

  ProcessResult fetch = f.git({"fetch", "origin"});
  ASSERT_EQ(fetch.status, 0) << fetch;
  expectRoutedRequests(f.takeRequests("git"));

  f.realGit({"tag", "t1"});
  ProcessResult push = f.git({"push", "origin", "t1"});
  ASSERT_EQ(push.status, 0) << push;
  EXPECT_THAT(push.err, HasSubstr(" INFO execute normal push with qel credential\n"));
  expectRoutedRequests(f.takeRequests("git"));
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

  const std::string theirs = advanceServer();
  ProcessResult pull = f.git({"pull", "-q"});
  ASSERT_EQ(pull.status, 0) << pull;
  EXPECT_THAT(pull.err, HasSubstr(" INFO pull with args: [--no-rebase -q]\n"));
  EXPECT_EQ(f.head(), theirs);
  expectRoutedRequests(f.takeRequests("git"));
}

TEST_F(Flows, IdentityMismatchIsRefusedAndNothingIsCommitted) {
  f.realGit({"config", "user.name", "bob"});
  write("README.md", "staged\n");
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
  commitChange("gen/big.c", numbered(2), "generated");
  settings({{"commit_limit_enabled", true}, {"commit_limit_total_lines", 0}});
  write(".corvan/qelignore", "# generated code\ngen/\n");
  write("gen/big.c", numbered(40));
  f.realGit({"add", "-A"});
  ProcessResult first = f.git({"commit", "-m", "rules and growth"});
  EXPECT_EQ(first.status, 1) << first;
  EXPECT_THAT(first.err, HasSubstr(" INFO commit line validator check file gen/big.c, add: 38 del: 0\n"));
  EXPECT_THAT(first.err, HasSubstr(" FATA commit lines exceeds limit total: 38 > 0\n"));

  f.realGit({"reset", "-q"});
  f.realGit({"add", ".corvan/qelignore"});
  ASSERT_EQ(f.git({"commit", "-q", "-m", "rules first"}).status, 0);
  ProcessResult second = f.git({"commit", "-q", "-a", "-m", "growth"});
  ASSERT_EQ(second.status, 0) << second;
  EXPECT_THAT(second.err, HasSubstr(" INFO commit line validator ignore file gen/big.c\n"));
  EXPECT_EQ(lastSubject(), "growth\n");
}

TEST_F(Flows, CheckCountsAsTheCommitDoes) {
  commitChange("code.c", numbered(10), "code");
  settings({{"commit_limit_enabled", true}, {"commit_limit_total_lines", 3}});
  write("code.c", "1\n2\n3\n4\n5\n6\n7\n8\nA\nB\nC\nD\nE\nF\n");
  f.realGit({"add", "-A"});
  ProcessResult refused = f.sandbox.run("qel.exe", {"check"}, {.workdir = f.work});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.out, HasSubstr("repository: space/demo (remote origin, branch main)\n"));
  EXPECT_THAT(refused.out, HasSubstr("    code.c  +6 -2\n"));
  EXPECT_THAT(refused.out, ::testing::EndsWith("commit would be refused: commit lines exceeds limit total: 4 > 3\n"));
  ProcessResult commit = f.git({"commit", "-m", "too much"});
  EXPECT_EQ(commit.status, 1) << commit;
  EXPECT_THAT(commit.err, HasSubstr(" FATA commit lines exceeds limit total: 4 > 3\n"));
}

TEST_F(Flows, PushLineLimitMeasuresAgainstTheTrackingBranch) {
  settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 2}});
  commitChange("code.c", "1\n", "new file");
  write("code.c", "1\n2\n3\n4\n");
  f.realGit({"commit", "-q", "-a", "-m", "growth"});
  f.realGit({"push", "-q", f.bare, "HEAD~1:refs/heads/main"});
  f.realGit({"fetch", "-q", f.bare, "main:refs/remotes/origin/main"});

  ProcessResult refused = f.git({"push"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr(" INFO push line validator check file code.c, add: 3 del: 0\n"));
  EXPECT_THAT(refused.err, HasSubstr(" FATA push lines exceeds limit total: 3 > 2\n"));
  EXPECT_NE(f.serverRef("main"), f.head());

  settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 3}});
  ProcessResult passed = f.git({"push"});
  ASSERT_EQ(passed.status, 0) << passed;
  EXPECT_EQ(f.serverRef("main"), f.head());
}

TEST_F(Flows, OnlyAllowedUsersMayPush) {
  const std::string seeded = f.serverRef("main");
  commitChange("a.c", "a\n", "work");
  settings({{"ppm_create_users", {"bob", "carol"}}});
  ProcessResult refused = f.git({"push"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr(" FATA push denied for user alice on branch main by ppmCreateUser\n"));
  EXPECT_EQ(f.serverRef("main"), seeded);

  settings({{"ppm_create_users", {"bob", "alice"}}});
  ProcessResult allowed = f.git({"push"});
  ASSERT_EQ(allowed.status, 0) << allowed;
  EXPECT_EQ(f.serverRef("main"), f.head());
}

TEST_F(Flows, ReviewFlowPushesToTheReviewRef) {
  settings({{"plflow_enabled", true}});
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  const std::string serverMain = advanceServer();
  commitChange("mine.c", "m\n", "mine");
  ProcessResult result = f.git({"push"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO pull remote code: pull --no-rebase origin main\n"));
  EXPECT_EQ(f.serverRef("refs/for/main#alice"), f.head());
  EXPECT_EQ(f.serverRef("main"), serverMain);
}

TEST_F(Flows, BinaryPluginsPreCommitHookDecidesTheCommit) {
  // The file named as the folder makes it a binary plugin; what runs is that name plus ".exe".
  f.sandbox.writeFile("home/.qel/plugins/lint/lint", "");
  auto program = platform::readFile(winePath(QEL_PLUGIN_STANDIN));
  ASSERT_TRUE(program.has_value());
  f.sandbox.writeFile("home/.qel/plugins/lint/lint.exe", *program);
  write(".git/QEL_PLUGINS", "lint\n");
  write("README.md", "changed\n");
  const std::string before = f.head();

  ProcessResult refused = f.sandbox.run("git.exe", {"commit", "-a", "-m", "hooked"},
                                        {.workdir = f.work, .env = {"QEL_TEST_HOOK_STATUS=3"}});
  EXPECT_EQ(refused.status, 3) << refused;
  EXPECT_THAT(refused.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n---> binary hook ran\n"));
  EXPECT_EQ(f.head(), before);

  ProcessResult passed = f.git({"commit", "-q", "-a", "-m", "hooked"});
  ASSERT_EQ(passed.status, 0) << passed;
  EXPECT_THAT(passed.err, HasSubstr("---> binary hook ran\n"));
  EXPECT_EQ(lastSubject(), "hooked\n");
}

}  // namespace
}  // namespace qel::testing
