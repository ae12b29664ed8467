// Reading the rule file's text into the ordered rule list.
#pragma once

#include <string_view>
#include <vector>

#include "ignore/rule.hpp"

namespace qel::ignore {

// Lines longer than this end the reading: the rules read so far stand.
inline constexpr size_t kMaxRuleLine = 65535;

// Never fails as a whole: each line that cannot be parsed is logged at warn level and left
// out, blank lines and lines starting with "#" are skipped.
std::vector<Rule> ParseContent(std::string_view content);

}  // namespace qel::ignore
