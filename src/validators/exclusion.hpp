// The built-in pattern of files whose lines never count toward a commit's or a push's
// line limit.
#pragma once

#include <string_view>

namespace qel::validators {

// Documentation, data and generated files: a dot and one of svg, yml, yaml, md, txt, xml,
// json, sql anywhere in the path (also mid-name, as in a.json5), CHANGELOG anywhere, or
// www/static/. Searched for, not matched against the whole path; case-sensitive.
std::string_view exclusionExpression();

// Whether the built-in pattern is found in the path.
bool isExcludedByPattern(std::string_view path);

}  // namespace qel::validators
