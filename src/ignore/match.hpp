// Deciding which ignore rule, if any, covers a changed path for a user and branch.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ignore/glob.hpp"
#include "ignore/rule.hpp"

namespace qel::ignore {

// A rule's pattern ready to test names: "dir/" covers everything below dir, a pattern
// without "/" is tested against the name's last element (after the last "/" or
// backslash), any other pattern against the whole name.
class PathPattern {
 public:
  explicit PathPattern(std::string_view pattern);
  bool matches(std::string_view name) const;

 private:
  Glob glob_;
  bool lastElementOnly_;
};

// The glob test of a rule: match(name, pattern) as PathPattern describes it.
bool match(std::string_view name, std::string_view pattern);

// The rules of one check with their patterns compiled once; the first rule that covers a
// path decides.
class RuleSet {
 public:
  explicit RuleSet(std::vector<Rule> rules);

  std::optional<Rule> Match(std::string_view path, const Request& request) const;
  const std::vector<Rule>& rules() const { return rules_; }

 private:
  struct Compiled {
    std::optional<PathPattern> branch;  // branch rules only
    std::optional<PathPattern> path;    // absent: every path
  };
  bool covers(size_t index, std::string_view path, const Request& request) const;

  std::vector<Rule> rules_;
  std::vector<Compiled> compiled_;
};

// The first rule that covers the path for the request, if any.
std::optional<Rule> Match(std::string_view path, const Request& request, const std::vector<Rule>& rules);

}  // namespace qel::ignore
