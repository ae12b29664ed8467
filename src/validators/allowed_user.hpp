// The allowed-pushers test: whether the server's list of accounts lets this account push
// to a branch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace qel::validators {

// An empty list allows everybody; otherwise the user must be listed exactly.
base::Status ValidateAllowedUser(const std::vector<std::string>& allowed, std::string_view user,
                                 std::string_view ruleName, std::string_view branch);

}  // namespace qel::validators
