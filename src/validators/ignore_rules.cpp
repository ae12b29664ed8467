/*
 * Passes the rule text the runner gets from git to the ignore parser.
 */
#include "validators/ignore_rules.hpp"

#include "ignore/parse.hpp"

namespace qel::validators {

std::vector<ignore::Rule> LoadIgnoreRules(const git::Runner& runner) {
  return ignore::ParseContent(runner.GetIgnoreContent());
}

}  // namespace qel::validators
