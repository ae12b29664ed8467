// Reading git's porcelain report of a push: every ref line with its kind and object names.
#include "git/push_updates.hpp"

#include <gtest/gtest.h>

namespace qel::git {
namespace {

const std::string kOld = "66a047a7da0421c32cedd75189111571fd5c5341";
const std::string kNew = "8fd2f9933e78d37116e97268b5f8ea338163bed6";

TEST(PushPorcelain, EveryRefLineIsReadWithItsKindAndIds) {
  const std::string report = "To http://127.0.0.1:4000/space/demo.git\n"
                             " \trefs/heads/main:refs/heads/main\t" + kOld + ".." + kNew + "\n"
                             "+\trefs/heads/side:refs/heads/main\t" + kOld + "..." + kNew + " (forced update)\n"
                             "*\tHEAD~1:refs/heads/x\t[new branch]\n"
                             "*\trefs/tags/v1:refs/tags/v1\t[new tag]\n"
                             "-\t:refs/heads/gone\t[deleted]\n"
                             "!\trefs/heads/old:refs/heads/old\t[rejected] (non-fast-forward)\n"
                             "=\trefs/heads/same:refs/heads/same\t[up to date]\n"
                             "Done\n";
  const std::vector<RefUpdate> updates = parsePushPorcelain(report);
  ASSERT_EQ(updates.size(), 7u);
  struct Expected {
    RefUpdate::Kind kind;
    std::string source, destination, oldId, newId;
    bool changes;
  };
  const std::vector<Expected> expected = {
      {RefUpdate::Kind::FastForward, "refs/heads/main", "refs/heads/main", kOld, kNew, true},
      {RefUpdate::Kind::Forced, "refs/heads/side", "refs/heads/main", kOld, kNew, true},
      {RefUpdate::Kind::Created, "HEAD~1", "refs/heads/x", "", "", true},
      {RefUpdate::Kind::Created, "refs/tags/v1", "refs/tags/v1", "", "", true},
      {RefUpdate::Kind::Deleted, "", "refs/heads/gone", "", "", true},
      {RefUpdate::Kind::Rejected, "refs/heads/old", "refs/heads/old", "", "", false},
      {RefUpdate::Kind::UpToDate, "refs/heads/same", "refs/heads/same", "", "", false},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(updates[i].kind, expected[i].kind);
    EXPECT_EQ(updates[i].source, expected[i].source);
    EXPECT_EQ(updates[i].destination, expected[i].destination);
    EXPECT_EQ(updates[i].oldId, expected[i].oldId);
    EXPECT_EQ(updates[i].newId, expected[i].newId);
    EXPECT_EQ(updates[i].changes(), expected[i].changes);
  }
}

TEST(PushPorcelain, NothingButRefLinesCounts) {
  EXPECT_TRUE(parsePushPorcelain("").empty());
  EXPECT_TRUE(parsePushPorcelain("To /tmp/x.git\nDone\n").empty());
  EXPECT_TRUE(parsePushPorcelain("Everything up-to-date\n").empty());
}

TEST(ShortRefName, DropsOnlyTheBranchOrTagPart) {
  EXPECT_EQ(shortRefName("refs/heads/main"), "main");
  EXPECT_EQ(shortRefName("refs/tags/v1.0"), "v1.0");
  EXPECT_EQ(shortRefName("refs/heads/user/alice/dev"), "user/alice/dev");
  EXPECT_EQ(shortRefName("refs/for/main"), "refs/for/main");
}

}  // namespace
}  // namespace qel::git
