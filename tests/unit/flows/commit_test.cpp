// The commit flow in process: the identity messages, and the paths through doCommit
// against the local server and real git.
#include "flows/commit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flow_fixture.hpp"
#include "support/log_capture.hpp"

namespace qel::flows {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The suggested values are the server account's, not the local ones, and the whole block is
// printed once even when both name and email differ.
const std::string kHelpBlock =
    "Invalid account and email address. You can use the following command to modify the config of the current "
    "repository\n"
    "  - git config user.name \"alice\"\n"
    "  - git config user.email \"alice@example.com\"\n"
    "or use the following command to modify globally\n"
    "  - git config --global user.name \"alice\"\n"
    "  - git config --global user.email \"alice@example.com\"\n";

// Both the return value and the exact text are checked. A match must print nothing, and the
// comparison is case-sensitive: 'Alice' does not match 'alice'.
TEST(IdentityMatches, PrintsWhatDiffersThenTheHelpBlock) {
  struct Case {
    const char* name;
    repository::Account local;
    bool want;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"same", {"alice", "alice@example.com"}, true, ""},
      {"email differs",
       {"alice", "a@example.com"},
       false,
       "account email does not match, local 'a@example.com' <> remote 'alice@example.com'\n" + kHelpBlock},
      {"name unset", {"", "alice@example.com"}, false, "account name does not match, local '' <> remote 'alice'\n" + kHelpBlock},
      {"both, email first",
       {"Alice", "ALICE@example.com"},
       false,
       "account email does not match, local 'ALICE@example.com' <> remote 'alice@example.com'\n"
       "account name does not match, local 'Alice' <> remote 'alice'\n" +
           kHelpBlock},
  };
  corvan::Account server;
  server.Uid = "alice";
  server.Email = "alice@example.com";
  for (const auto& c : cases) {
    platform::BufferStream out;
    EXPECT_EQ(identityMatches(c.local, server, out), c.want) << c.name;
    EXPECT_EQ(out.data(), c.printed) << c.name;
  }
}

class CommitFlow : public FlowTest {
 protected:
  // Output goes to the fixture's buffer, which is not cleared between calls. A test that compares
  // out.data() after a second commit would see the text of both.
  base::Status commitWith(const std::vector<std::string>& args) { return doCommit(repo.runner(), args, out); }
  // The text keeps git's trailing newline, as does that of lastMessage, which is why the expected
  // subjects end in "\n".
  std::string head() { return repo.git({"rev-parse", "HEAD"}); }
  std::string lastMessage() { return repo.git({"log", "-1", "--format=%s"}); }
  void limit(int64_t total) {
    setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", total}});
  }
  platform::BufferStream out;
};

TEST_F(CommitFlow, WithoutRemotesCommitsPlainlyWithoutAsking) {
  // No server is configured and no remote is added, so the flow has nothing to ask and leaves the
  // commit to git. The missing hook message shows that the plugin step is passed over as well.
  repo.config().Remotes = {};
  repo.write("a.c", "a\n");
  repo.git({"add", "a.c"});
  testsupport::LogCapture log;
  ASSERT_TRUE(commitWith({"-q", "-m", "local"}));
  EXPECT_EQ(lastMessage(), "local\n");
  EXPECT_THAT(log.text(), HasSubstr("DEBU commit in local repository\n"));
  EXPECT_THAT(log.text(), Not(HasSubstr("Run qel pre-commit hooks")));
  EXPECT_THAT(server().requests(), IsEmpty());
}

TEST_F(CommitFlow, UnconfiguredHostCommitsPlainly) {
  // Unlike the test above, the repository has a remote, but its host matches no configured server.
  // The debug line tells the two plain-commit paths apart.
  repo.git({"remote", "add", "origin", "https://elsewhere.example/space/demo.git"});
  repo.write("README.md", "changed\n");
  testsupport::LogCapture log;
  ASSERT_TRUE(commitWith({"-q", "-a", "-m", "elsewhere"}));
  EXPECT_EQ(lastMessage(), "elsewhere\n");
  EXPECT_THAT(log.text(), HasSubstr("DEBU commit without corvan remote\n"));
  EXPECT_THAT(server().requests(), IsEmpty());
}

TEST_F(CommitFlow, IdentityMismatchRefusesBeforeGitRuns) {
  useServer();
  // Set after useServer, and only the email is changed, so the output holds one mismatch line
  // followed by the help block.
  repo.git({"config", "user.email", "other@example.com"});
  repo.write("README.md", "changed\n");
  repo.git({"add", "README.md"});
  const std::string before = head();
  // The staged diff is kept to show that a refusal leaves the index as well as HEAD untouched.
  const std::string staged = repo.git({"diff", "--cached"});
  auto status = commitWith({"-q", "-m", "refused"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "invalid account");
  // There is no exit code because git commit never ran. When git itself fails, the status carries
  // git's code, as GitFailureKeepsItsStatus checks.
  EXPECT_FALSE(status.error().exitCode());
  EXPECT_EQ(out.data(),
            "account email does not match, local 'other@example.com' <> remote 'alice@example.com'\n" + kHelpBlock);
  EXPECT_EQ(head(), before);
  EXPECT_EQ(repo.git({"diff", "--cached"}), staged);
  // The settings are asked beside the account, in the same round of requests.
  EXPECT_THAT(apiPaths(), ::testing::UnorderedElementsAre("/api/v1/user", "/api/v1/repos/space%2Fdemo/settings/advanced"));
}

TEST_F(CommitFlow, LineLimitRefusesNetGrowthAndPassesWithin) {
  useServer();
  limit(2);
  repo.commit("code.c", "1\n2\n3\n", "code");
  repo.write("README.md", "hello\n1\n2\n3\n");
  repo.write("new.c", "x\ny\nz\n");  // new: never counted
  repo.git({"add", "README.md", "new.c"});
  // Written after the add, so this growth of 6 - 3 = 3 lines is unstaged. With -a it is counted
  // and 3 > 2 refuses the commit; without -a it is left out and the second commit passes.
  repo.write("code.c", "1\n2\n3\n4\n5\n6\n");
  const std::string before = head();

  testsupport::LogCapture log;
  auto refused = commitWith({"-q", "-a", "-m", "too much"});
  ASSERT_FALSE(refused);
  // The total is code.c's alone: README.md's added lines are excluded by pattern, and new.c is a
  // new file.
  EXPECT_EQ(refused.error().message(), "commit lines exceeds limit total: 3 > 2");
  EXPECT_EQ(head(), before);
  EXPECT_THAT(log.text(), HasSubstr("INFO commit with corvan backend\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO commit limit enabled\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO commit line threshold: 2\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO commit line validator exclude file README.md\n"));

  // Only what is staged counts without -a: README.md is excluded by the built-in pattern.
  ASSERT_TRUE(commitWith({"-q", "-m", "staged only"}));
  EXPECT_EQ(lastMessage(), "staged only\n");
}

TEST_F(CommitFlow, MergeInProgressSkipsTheLineCheck) {
  useServer();
  limit(0);
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("README.md", "hello\nside\n", "side");
  repo.git({"checkout", "-q", "main"});
  repo.commit("other.c", "o\n", "main side");
  // These commits are made by the sandbox, not through doCommit, so the limit of 0 does not stop
  // them. They also make main diverge from side, which gives a true merge.
  repo.commit("other.c", "o\np\nq\n", "grow other");
  repo.git({"merge", "-q", "--no-commit", "--no-ff", "side"});
  testsupport::LogCapture log;
  // --no-edit accepts the merge message git has prepared, so no editor is opened.
  ASSERT_TRUE(commitWith({"-q", "--no-edit"}));
  EXPECT_THAT(log.text(), HasSubstr("INFO repo in merge status\n"));
  // The limit is not even announced during a merge, whereas the hooks still run, as the next line
  // checks.
  EXPECT_THAT(log.text(), Not(HasSubstr("commit limit enabled")));
  EXPECT_THAT(log.text(), HasSubstr("Run qel pre-commit hooks"));
  // Exactly one merge commit shows that the flow concluded the merge and did not record an
  // ordinary commit.
  EXPECT_EQ(repo.git({"rev-list", "--count", "--merges", "HEAD"}), "1\n");
}

TEST_F(CommitFlow, CredentialInTheUrlWarnsAndStillCommits) {
  useServer();
  // Only a user name is added; host, port and path stay those of the configured server, so the
  // flow still treats the repository as its own and reaches the warning.
  repo.git({"remote", "set-url", "origin",
            "http://alice@" + server().host() + ":" + server().portText() + "/space/demo.git"});
  repo.write("README.md", "changed\n");
  testsupport::LogCapture log;
  ASSERT_TRUE(commitWith({"-q", "-a", "-m", "warned"}));
  EXPECT_THAT(log.text(), HasSubstr("WARN please remove unnessary credential in local git url\n"));
  EXPECT_EQ(lastMessage(), "warned\n");
}

TEST_F(CommitFlow, GitFailureKeepsItsStatus) {
  useServer();
  // The account matches and nothing is staged, so the flow gets as far as git, which exits with 1.
  auto status = commitWith({"-q", "-m", "nothing staged"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().exitCode(), 1);
}

}  // namespace
}  // namespace qel::flows
