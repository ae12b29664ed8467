/*
 * Checks the allowed-user rule: an empty list lets everyone through, otherwise the user must be
 * listed, and a refusal names user, branch and rule creator.
 */
#include "validators/allowed_user.hpp"

#include <gtest/gtest.h>

namespace qel::validators {
namespace {

TEST(ValidateAllowedUser, EmptyListAllowsEverybody) {
  EXPECT_TRUE(ValidateAllowedUser({}, "anyone", "ppmCreateUser", "dev").has_value());
}

TEST(ValidateAllowedUser, OnlyListedUsersExactly) {
  EXPECT_TRUE(ValidateAllowedUser({"alice", "bob"}, "bob", "r", "dev").has_value());
  auto refused = ValidateAllowedUser({"bob"}, "alice", "ppmCreateUser", "dev");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "push denied for user alice on branch dev by ppmCreateUser");
  // Names compare by case, so "Bob" is not "bob".
  EXPECT_FALSE(ValidateAllowedUser({"bob"}, "Bob", "r", "dev").has_value());
}

}  // namespace
}  // namespace qel::validators
