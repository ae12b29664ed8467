#include "validators/exclusion.hpp"

#include <gtest/gtest.h>

namespace qel::validators {
namespace {

TEST(Exclusion, SearchedAnywhereInThePath) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"README.md", true},
      {"a/b.json", true},
      {"CHANGELOG.txt", true},
      {"docs/CHANGELOG", true},
      {"www/static/x.c", true},
      {"a/www/static/x.c", true},
      {"a.json5", true},
      {"x.md.c", true},
      {"icons/logo.svg", true},
      {"conf.yml", true},
      {"conf.yaml", true},
      {"db/init.sql", true},
      {"pom.xml", true},
      {"src/main.c", false},
      {"README.MD", false},
      {"changelog", false},
      {"md", false},
      {"www/staticx/a.c", false},
      {"a.Json", false},
      {"", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(isExcludedByPattern(path), want) << path;
  EXPECT_EQ(exclusionExpression().size(), 65u);
}

TEST(ValidateAllowedUser, EmptyListAllowsEverybody) {
  EXPECT_TRUE(ValidateAllowedUser({}, "anyone", "ppmCreateUser", "dev").has_value());
}

TEST(ValidateAllowedUser, OnlyListedUsersExactly) {
  EXPECT_TRUE(ValidateAllowedUser({"alice", "bob"}, "bob", "r", "dev").has_value());
  auto refused = ValidateAllowedUser({"bob"}, "alice", "ppmCreateUser", "dev");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "push denied for user alice on branch dev by ppmCreateUser");
  EXPECT_FALSE(ValidateAllowedUser({"bob"}, "Bob", "r", "dev").has_value());
}

}  // namespace
}  // namespace qel::validators
