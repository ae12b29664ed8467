// The repository's ignore rules as the line-limit checks read them: from the committed
// rule file of HEAD.
#pragma once

#include <vector>

#include "git/runner.hpp"
#include "ignore/rule.hpp"

namespace qel::validators {

// Never fails: a missing file gives no rules, a bad line is left out with a warning.
std::vector<ignore::Rule> LoadIgnoreRules(const git::Runner& runner);

}  // namespace qel::validators
