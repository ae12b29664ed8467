#include <gtest/gtest.h>

#include <string>

#include "meta/semver.hpp"

namespace qel::meta {
namespace {

struct Order {
  std::string a;
  std::string b;
  int want;  // sign of Compare(a, b)
};

TEST(Compare, FollowsSemanticVersionPrecedence) {
  const Order cases[] = {
      {"v0.4.2", "v0.4.2", 0},
      {"v0.5.0", "v0.4.2", 1},
      {"v0.4.10", "v0.4.9", 1},       // numbers, not texts
      {"v10.0.0", "v9.9.9", 1},
      {"v1.2", "v1.2.0", 0},          // shortened forms
      {"v1", "v1.0.0", 0},
      {"v1.3", "v1.2.9", 1},
      {"v1.0.0+build.7", "v1.0.0", 0},  // build metadata ignored
      {"v1.0.0+a", "v1.0.0+b", 0},
      {"v1.0.0-alpha", "v1.0.0", -1},   // a pre-release is lower than its release
      {"v1.0.0-alpha", "v1.0.0-alpha.1", -1},
      {"v1.0.0-alpha.1", "v1.0.0-alpha.beta", -1},  // numeric identifiers are lower
      {"v1.0.0-beta.2", "v1.0.0-beta.11", -1},
      {"v1.0.0-beta.11", "v1.0.0-rc.1", -1},
      {"v1.0.0-rc.1+x", "v1.0.0-rc.1", 0},
      {"1.0.0", "v0.0.1", -1},          // no leading "v": invalid, lower than anything valid
      {"v0.5.0\n", "v0.4.2", -1},       // a line end makes it invalid
      {"", "v0.0.0", -1},
      {"garbage", "v0.0.0-0", -1},
      {"garbage", "", 0},               // two invalid texts are equal
      {"v1.02.0", "v1.0.0", -1},
      {"v2", "v1.9.9", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(Compare(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(IsValidVersion, AcceptsFullAndBareShortForms) {
  for (const char* valid : {"v0.0.0", "v1", "v1.2", "v1.2.3", "v1.2.3-rc.1", "v1.2.3-0a", "v1.2.3+001",
                            "v1.2.3-x-y.z+b.c", "v0.4.2"}) {
    EXPECT_TRUE(IsValidVersion(valid)) << valid;
  }
  for (const char* invalid :
       {"", "v", "1.2.3", "V1.2.3", "v01.2.3", "v1.2.03", "v1.2.3.4", "v1..3", "v1.2.3-", "v1.2.3+", "v1.2.3-01",
        "v1.2.3-a..b", "v1.2.3-a_b", "v1.2-rc.1", "v1+meta", "v1.2+meta", " v1.2.3", "v1.2.3 ", "v1.2.3\n",
        "v-1.2.3"}) {
    EXPECT_FALSE(IsValidVersion(invalid)) << invalid;
  }
}

}  // namespace
}  // namespace qel::meta
