#include "validators/allowed_user.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "log/display.hpp"

namespace qel::validators {

base::Status ValidateAllowedUser(const std::vector<std::string>& allowed, std::string_view user,
                                 std::string_view ruleName, std::string_view branch) {
  if (allowed.empty()) return base::ok();
  if (std::find(allowed.begin(), allowed.end(), user) != allowed.end()) return base::ok();
  // The account name comes from the server: shown without control characters.
  return base::fail(
      fmt::format("push denied for user {} on branch {} by {}", log::printable(user), branch, ruleName));
}

}  // namespace qel::validators
