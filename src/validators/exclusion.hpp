// The server-independent parts of the push and commit checks: the built-in pattern of
// files whose lines never count, and the allowed-user test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace qel::validators {

// Documentation, data and generated files: a dot and one of svg, yml, yaml, md, txt, xml,
// json, sql anywhere in the path (also mid-name, as in a.json5), CHANGELOG anywhere, or
// www/static/. Searched for, not matched against the whole path; case-sensitive.
std::string_view exclusionExpression();

// Whether the built-in pattern is found in the path.
bool isExcludedByPattern(std::string_view path);

// An empty list allows everybody; otherwise the user must be listed exactly.
base::Status ValidateAllowedUser(const std::vector<std::string>& allowed, std::string_view user,
                                 std::string_view ruleName, std::string_view branch);

}  // namespace qel::validators
