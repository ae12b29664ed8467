// The commands a mistyped word may mean: one slip (a letter missing, added, changed or two
// swapped) on a short word, two on a longer one, never the command named exactly.
#include <gtest/gtest.h>

#include "cli/help.hpp"
#include "test_tree.hpp"

namespace qel::cli {
namespace {

TEST(EditDistance, CountsEachKindOfSlipAsOne) {
  struct Case {
    std::string a, b;
    size_t distance;
  };
  const Case cases[] = {
      {"plugin", "plugin", 0}, {"plugn", "plugin", 1},  {"pluggin", "plugin", 1}, {"plugon", "plugin", 1},
      {"pluign", "plugin", 1}, {"lgoin", "login", 1},   {"log", "login", 2},      {"", "push", 4},
      {"ab", "ba", 1},         {"commti", "commit", 1}, {"xyz", "push", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
    EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

TEST(SimilarCommands, NamesTheClosestCommandsOfTheTree) {
  testing::TestTree tree;
  struct Case {
    std::string word;
    std::vector<std::string> similar;
  };
  const std::vector<Case> cases = {
      {"plugn", {"plugin"}},
      {"plugins", {}},            // an alias is a name
      {"pluginz", {"plugin"}},    // close to the name and to its alias: named once
      {"comit", {"commit"}},
      {"psuh", {"push"}},
      {"lgoin", {"login"}},
      {"log", {}},                // too short for two slips
      {"commit", {}},
      {"status", {}},
      {"clone", {}},
      {"clonr", {"clone"}},
  };
  for (const auto& c : cases) EXPECT_EQ(similarCommands(*tree.root, c.word), c.similar) << c.word;
}

}  // namespace
}  // namespace qel::cli
