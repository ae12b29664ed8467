// The push flow's own queries: merge commits among the newest two, the enforced-review
// decision and the review-flow refspecs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flows/push_helper.hpp"
#include "repository/repository.hpp"
#include "support/log_capture.hpp"
#include "flow_fixture.hpp"

namespace qel::flows {
namespace {

using ::testing::HasSubstr;
using Patterns = std::vector<std::string>;

// Each line of output is a commit, a comma and its parents parted by blanks, so two or more
// parents mark a merge. In "a1,m1\nm1,b2 c3 d4" the first line has one parent and is passed over,
// and the second, with three, comes back whole.
TEST(FindMergeLine, FirstLineWithTwoParents) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"a1,b2\nb2,c3", std::nullopt},
      {"m1,a1 b2\na1,c3", "m1,a1 b2"},
      {"a1,m1\nm1,b2 c3 d4", "m1,b2 c3 d4"},
      {"r1,", std::nullopt},  // a root commit
      {"", std::nullopt},
  };
  for (const auto& [output, want] : cases) EXPECT_EQ(findMergeLine(output), want) << output;
}

TEST(EnforcedReview, CoversByDefaultIncludeAndExclude) {
  struct Case {
    const char* name;
    bool isDefault;
    Patterns include, exclude;
    std::string branch;
    bool want;
  };
  const std::vector<Case> cases = {
      {"default only: the default branch", true, {}, {}, "main", true},
      {"default only: another branch", true, {}, {}, "dev", false},
      {"no default, no include: everything", false, {}, {}, "anything/at/all", true},
      {"no default, no include, excluded", false, {}, {"wip/**"}, "wip/a/b", false},
      {"include matches whole name", false, {"release/*"}, {}, "release/1.0", true},
      {"include is not a last-element test", false, {"main"}, {}, "feature/main", false},
      {"include misses", false, {"release/*"}, {}, "release/1.0/x", false},
      {"default plus include", true, {"hotfix-*"}, {}, "hotfix-7", true},
      {"exclude wins over default", true, {}, {"ma?n"}, "main", false},
      {"braces and classes", false, {"{dev,rel}-[0-9]"}, {}, "rel-3", true},
      {"malformed pattern matches nothing", false, {"[abc"}, {}, "a", false},
  };
  for (const auto& c : cases) {
    corvan::BranchRule rule;
    rule.Identifier = "enforced-review";
    // The aggregate is filled by position: default flag, include, exclude. The two lists have the
    // same type, so swapping them would still compile and reverse the cases.
    rule.Pattern = {c.isDefault, c.include, c.exclude};
    EXPECT_EQ(enforcedReviewCovers(rule, c.branch, "main"), c.want) << c.name;
  }
}

// Both refspecs send HEAD, whatever branch is checked out. The review form puts the user after "#"
// behind the target branch; the user form puts the user before the branch and keeps the slash of
// "feature/x".
TEST(ReviewRefspecs, Formats) {
  EXPECT_EQ(reviewRefspec("main", "alice"), "HEAD:refs/for/main#alice");
  EXPECT_EQ(userRefspec("feature/x", "alice"), "HEAD:user/alice/feature/x");
}

TEST(MergeCommit, OnlyTheTwoNewestCommitsCount) {
  testing::GitSandbox repo;
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side.c", "s\n", "side");
  repo.git({"checkout", "-q", "main"});
  // This commit makes main diverge from side. Without it the merge would fast-forward and leave no
  // commit with two parents.
  repo.commit("main.c", "m\n", "main");
  repo.git({"merge", "-q", "--no-edit", "side"});
  {
    testsupport::LogCapture log;
    EXPECT_TRUE(getMergeCommit(repo.runner())->Merged);
    EXPECT_THAT(log.text(), HasSubstr("INFO find merge commit: "));
  }
  // The merge is now the second newest commit and still counts; the next commit makes it the
  // third, outside the two that are looked at.
  repo.commit("a.c", "a\n", "after merge");
  EXPECT_TRUE(getMergeCommit(repo.runner())->Merged);
  repo.commit("b.c", "b\n", "second after merge");
  EXPECT_FALSE(getMergeCommit(repo.runner())->Merged);
}

class PlenarFlowBranch : public FlowTest {
 protected:
  // Builds a new model on each call, so a test can change the server's settings or the checked-out
  // branch between two calls and have the next answer reflect it.
  base::Result<bool> covered(const std::string& branch) {
    auto model = repository::Repository::New(repo.runner());
    EXPECT_TRUE(model);
    repository::GitRemoter* remote = model->GetRemote("origin");
    EXPECT_TRUE(remote != nullptr && remote->InScope());
    return isPlenarFlowBranch(*remote, branch);
  }
};

TEST_F(PlenarFlowBranch, Version1ReadsTheEnforcedReviewRule) {
  useServer("v1");
  setRepo("default_branch", "develop");
  // The "other" rule includes "*", which would match main. That main is still not covered shows
  // that rules are chosen by identifier before any pattern is tried. The default branch is set to
  // develop, so the default flag covers that name and not main.
  setRepo("rules", {{{"identifier", "other"}, {"pattern", {{"include", {"*"}}}}},
                    {{"identifier", "enforced-review"}, {"pattern", {{"default", true}, {"include", {"rel/*"}}}}}});
  EXPECT_EQ(covered("develop"), true);
  EXPECT_EQ(covered("rel/1"), true);
  EXPECT_EQ(covered("main"), false);
  // The slash in the repository's "space/demo" is sent as %2F, which keeps the whole name one
  // segment of the request path.
  EXPECT_THAT(apiPaths(), ::testing::Contains("/api/v1/repos/space%2Fdemo/rules"));

  setRepo("rules", {{{"identifier", "other"}, {"pattern", {{"include", {"*"}}}}}});
  EXPECT_EQ(covered("main"), false) << "no enforced-review rule";
}

TEST_F(PlenarFlowBranch, Version2AnswersWithTheFlag) {
  useServer("v2");
  setRepo("branch_permissions", {{"main", {{"forceReview", 1}}}, {"*", {{"forceReview", 0}}}});
  EXPECT_EQ(covered("main"), true);
  // The flag is asked for the branch the remote was read on, whatever branch is named.
  EXPECT_EQ(covered("other"), true);
  // covered() reads the remote again after this checkout, now on dev. That branch has no entry of
  // its own, and "*" carries forceReview 0.
  repo.git({"checkout", "-q", "-b", "dev"});
  EXPECT_EQ(covered("dev"), false);
}

TEST_F(PlenarFlowBranch, ServerFailureIsReturned) {
  useServer("v1");
  // The server now knows the repository under another name, so the request for the old one ends in
  // 404. The failure must come back as an error: a plain false would read as "no review needed".
  server().editState([](nlohmann::json& state) { state["repositories"][0]["ref"] = "space/gone"; });
  auto result = covered("main");
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(), HasSubstr("404"));
}

}  // namespace
}  // namespace qel::flows
