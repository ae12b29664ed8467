#include "ignore/match.hpp"

#include <gtest/gtest.h>

#include "ignore/parse.hpp"

namespace qel::ignore {
namespace {

TEST(Match, FolderLastElementAndWholeNameRules) {
  struct Case {
    std::string pattern, name;
    bool want;
  };
  const std::vector<Case> cases = {
      {"*.lock", "a/b/c.lock", true},
      {"*.lock", "c.lock", true},
      {"*.lock", "a.lock/c", false},
      {"src/*.c", "src/a.c", true},
      {"src/*.c", "src/x/a.c", false},
      {"src/*.c", "lib/src/a.c", false},  // a pattern with "/" is anchored at the root
      {"docs/", "docs/a", true},
      {"docs/", "docs/x/y", true},
      {"docs/", "docs", false},
      {"docs/", "a/docs/x", false},
      {"main", "feature/main", true},
      {"main", "main", true},
      {"main", "main/x", false},
      {"c.lock", "dir\\c.lock", true},  // a backslash also separates the last element
      {"release/", "release/1.0", true},
      {"release/", "hotfix/1.0", false},
      {"release/*", "release/1.0", true},
      {"[", "[", false},                 // malformed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match(c.name, c.pattern), c.want) << c.pattern << " vs " << c.name;
  }
}

TEST(Match, FirstCoveringRuleDecides) {
  auto rules = ParseContent(
      "# ignore rules\n"
      "@user:alice\n"                 // 2
      "@branch:release/ docs/\n"      // 3
      "@branch:main\n"                // 4
      "*.lock\n"                      // 5
      "@user:bob vendor/\n"           // 6
      "vendor/\n");                   // 7
  ASSERT_EQ(rules.size(), 6u);
  RuleSet set(rules);

  struct Case {
    std::string path;
    Request request;
    int64_t line;  // 0: none
  };
  const std::vector<Case> cases = {
      {"src/x.c", {"alice", "dev"}, 2},
      {"src/x.c", {"Alice", "dev"}, 0},  // user names compare exactly
      {"docs/a", {"carol", "release/1.0"}, 3},
      {"docs/a", {"carol", "dev"}, 0},
      {"src/a.c", {"carol", "release/1.0"}, 0},
      {"src/a.c", {"carol", "main"}, 4},
      {"src/a.c", {"carol", "feature/main"}, 4},
      {"src/a.c", {"carol", "mainline"}, 0},
      {"x/y.lock", {"carol", "dev"}, 5},
      {"vendor/lib.c", {"bob", "dev"}, 6},
      {"vendor/lib.c", {"carol", "dev"}, 7},
      {"vendor/x.lock", {"bob", "dev"}, 5},  // order, not specificity, decides
  };
  for (const auto& c : cases) {
    auto found = set.Match(c.path, c.request);
    auto direct = Match(c.path, c.request, rules);
    EXPECT_EQ(found.has_value(), direct.has_value());
    EXPECT_EQ(found ? found->Line : 0, c.line) << c.path << " " << c.request.User << " " << c.request.Branch;
    if (found && direct) {
      EXPECT_EQ(found->Line, direct->Line);
    }
  }
}

TEST(Match, NoRules) {
  EXPECT_FALSE(Match("a", Request{"u", "b"}, {}).has_value());
}

}  // namespace
}  // namespace qel::ignore
