// The review flow's hint: kept per remote and branch, written only when the answer changes,
// and other entries left as they were.
#include "repository/review_hint.hpp"

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/scratch_dir.hpp"

namespace qel::repository {
namespace {

TEST(ReviewHint, KeptPerRemoteAndBranch) {
  testsupport::ScratchDir dir;
  const std::optional<std::string> gitDir = dir.path();
  const std::string file = platform::joinPath(dir.path(), std::string(kReviewHintFile));

  EXPECT_FALSE(ReviewHint(gitDir, "origin", "main").Expected());
  ReviewHint(gitDir, "origin", "main").Remember(true);
  ReviewHint(gitDir, "origin", "dev").Remember(true);
  ReviewHint(gitDir, "fork", "main").Remember(false);  // nothing to drop: nothing written
  EXPECT_TRUE(ReviewHint(gitDir, "origin", "main").Expected());
  EXPECT_TRUE(ReviewHint(gitDir, "origin", "dev").Expected());
  EXPECT_FALSE(ReviewHint(gitDir, "fork", "main").Expected());
  EXPECT_FALSE(ReviewHint(gitDir, "origin", "mai").Expected());

  ReviewHint(gitDir, "origin", "main").Remember(false);
  EXPECT_FALSE(ReviewHint(gitDir, "origin", "main").Expected());
  EXPECT_TRUE(ReviewHint(gitDir, "origin", "dev").Expected()) << "the other entry stays";
  ReviewHint(gitDir, "origin", "dev").Remember(false);
  EXPECT_FALSE(platform::exists(file)) << "an empty hint leaves no file";
}

TEST(ReviewHint, WithoutAGitFolderOrABranchNothingIsKept) {
  ReviewHint none(std::nullopt, "origin", "main");
  EXPECT_FALSE(none.Expected());
  none.Remember(true);  // nowhere to keep it: no crash, no file
  testsupport::ScratchDir dir;
  ReviewHint detached(dir.path(), "origin", "");
  detached.Remember(true);
  EXPECT_FALSE(platform::exists(platform::joinPath(dir.path(), std::string(kReviewHintFile))));
}

}  // namespace
}  // namespace qel::repository
