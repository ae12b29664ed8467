#include "ignore/match.hpp"

#include <gtest/gtest.h>

#include <random>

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

// The compiled set gives the answers of trying every rule in order with the plain glob
// matcher, for rule files of every kind of rule and pattern and for several requests.
TEST(Match, RuleSetAgreesWithTryingEveryRule) {
  const std::vector<std::string> pieces = {"a", "b", "/", "*", "**", "?", "[ab]", "[!a]", "{a,b}", "{,a/}",
                                           "{**,b}", "\\*", "x", ".", "\xc3\xa9", "\xff", "[", "main", "rel"};
  const std::vector<std::string> letters = {"a", "b", "/", "x", ".", "\\", "\xc3\xa9", "\xff", "main", "rel"};
  const std::vector<Request> requests = {{"alice", "main"}, {"bob", "rel/1"}, {"carol", "a/b"}, {"", ""}};
  std::mt19937 rng(7);
  auto pattern = [&] {
    std::string p;
    const int length = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < length; ++k) p += pieces[rng() % pieces.size()];
    return p;
  };
  for (int file = 0; file < 40; ++file) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 30);
    for (int r = 0; r < count; ++r) {
      switch (rng() % 8) {
        case 0: text += "@user:" + std::string(rng() % 2 ? "alice" : "bob") + " " + pattern() + "\n"; break;
        case 1: text += "@branch:" + pattern() + " " + pattern() + "\n"; break;
        case 2: if (rng() % 4 == 0) text += "@branch:" + pattern() + "\n"; break;
        case 3: if (rng() % 6 == 0) text += "@user:carol\n"; break;
        default: text += pattern() + "\n"; break;
      }
    }
    const auto rules = ParseContent(text);
    const RuleSet set(rules);
    std::vector<std::string> paths;
    for (int n = 0; n < 60; ++n) {
      std::string path;
      const int length = static_cast<int>(rng() % 8);
      for (int k = 0; k < length; ++k) path += letters[rng() % letters.size()];
      paths.push_back(path);
    }
    for (const auto& request : requests) {
      for (const auto& path : paths) {
        const auto want = Match(path, request, rules);
        const auto got = set.Match(path, request);
        ASSERT_EQ(got ? got->Line : 0, want ? want->Line : 0)
            << "path '" << path << "' user '" << request.User << "' branch '" << request.Branch << "' rules:\n"
            << text;
      }
    }
  }
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Long chains of stars are matched on their own, yet keep their place among the joined
// rules; one of two thousand stars against a name of four thousand characters stays far
// inside the check's allowance.
TEST(Match, RuleSetTakesLongStarChainsInOrder) {
  const std::string chain = repeated("*a", 300) + "b";
  const std::string text = "x*\n" + chain + "\n@user:alice dir/" + chain + "\n*b\nlong/" + repeated("*a", 2048) + "b\n";
  const auto rules = ParseContent(text);
  const RuleSet set(rules);
  const std::string as = std::string(300, 'a') + "b";
  const std::vector<std::string> paths = {"x" + as, as, "dir/" + as, "dir/ab", "ab",
                                         "long/" + std::string(4096, 'a') + "b", "long/ab", "nothing"};
  for (const std::string& path : paths) {
    for (const Request& request : {Request{"alice", "main"}, Request{"bob", "main"}}) {
      const auto want = Match(path, request, rules);
      const auto got = set.Match(path, request);
      EXPECT_EQ(got ? got->Line : 0, want ? want->Line : 0) << path.substr(0, 40) << " " << request.User;
    }
  }
  EXPECT_FALSE(set.exhausted());
}

// A crafted rule file cannot make a check slow: once the check's work allowance is spent,
// no rule covers any later path, so those count in full; real rule files never get there.
TEST(Match, RuleSetStopsAtItsWorkAllowance) {
  std::string crafted;
  for (int i = 0; i < 400; ++i) crafted += "*" + std::to_string(i % 10) + "*" + std::to_string(i) + "*Q\n";
  crafted += "*\n";
  const auto rules = ParseContent(crafted);
  const RuleSet set(rules, 1000);
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) paths.push_back("src/m" + std::to_string(i * 7919) + "/f" + std::to_string(i) + ".c");
  size_t covered = 0;
  for (const auto& path : paths) covered += set.Find(path, Request{"alice", "main"}) != nullptr;
  EXPECT_TRUE(set.exhausted());
  EXPECT_LT(covered, paths.size()) << "the last rule covers every path, but not past the allowance";
  EXPECT_EQ(set.Find("x", Request{"alice", "main"}), nullptr);

  // The same rules with the real allowance, and a rule file of the usual kind.
  const RuleSet full(rules);
  for (const auto& path : paths) EXPECT_EQ(full.Match(path, Request{"alice", "main"})->Line, 401) << path;
  EXPECT_FALSE(full.exhausted());
}

// A rule nested far deeper than anybody writes still takes its place in the order.
TEST(Match, RuleSetTakesDeeplyNestedRules) {
  std::string deep;
  for (int i = 0; i < 1200; ++i) deep += "{x,";
  deep += "a";
  for (int i = 0; i < 1200; ++i) deep += "}";
  const auto rules = ParseContent("b*\n" + deep + "*\n*\n");
  const RuleSet set(rules);
  for (const std::string path : {"dir/ab", "dir/b", "dir/c", "x", "a"}) {
    const auto want = Match(path, Request{"alice", "main"}, rules);
    const auto got = set.Match(path, Request{"alice", "main"});
    ASSERT_TRUE(want && got) << path;
    EXPECT_EQ(got->Line, want->Line) << path;
  }
  EXPECT_EQ(set.Match("dir/ab", Request{"alice", "main"})->Line, 2);
}

}  // namespace
}  // namespace qel::ignore
