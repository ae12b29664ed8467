// Deciding which ignore rule, if any, covers a changed path for a user and branch.
#pragma once

#include <memory>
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
  // maxWork bounds the state visits of one match (see Glob).
  explicit PathPattern(std::string_view pattern, size_t maxWork = Glob::kMaxWork);
  bool matches(std::string_view name) const;
  // The glob, and whether it is tested against the last element rather than the name.
  const Glob& glob() const { return glob_; }
  // Glob::regexDecides for the part of the name the pattern is tested against.
  bool regexDecides(std::string_view name) const;
  bool lastElementOnly() const { return lastElementOnly_; }

 private:
  Glob glob_;
  bool lastElementOnly_;
};

// The glob test of a rule: match(name, pattern) as PathPattern describes it.
bool match(std::string_view name, std::string_view pattern);

// The rules of one check with their patterns compiled once; the first rule that covers a
// path decides. A check asks about thousands of paths for one request, so the rules that
// apply to the request are compiled, on the first question, into one expression set per
// way of testing a name (whole name, last element): one pass over a path names every rule
// that may cover it, and the lowest of those that the rule's own glob confirms decides.
// The answers are those of trying every rule in order (the free Match below).
class RuleSet {
 public:
  explicit RuleSet(std::vector<Rule> rules, size_t maxWork = Glob::kMaxWork);

  std::optional<Rule> Match(std::string_view path, const Request& request) const;
  // The same rule as Match, without copying it: null when none covers the path.
  const Rule* Find(std::string_view path, const Request& request) const;
  const std::vector<Rule>& rules() const { return rules_; }

 private:
  struct Compiled {
    std::optional<PathPattern> branch;  // branch rules only
    std::optional<PathPattern> path;    // absent: every path
  };
  struct Plan;
  bool covers(size_t index, std::string_view path, const Request& request) const;
  std::optional<size_t> firstCovering(std::string_view path, const Request& request) const;
  const Plan& planFor(const Request& request) const;

  std::vector<Rule> rules_;
  std::vector<Compiled> compiled_;
  // The compiled sets of the last request asked about.
  mutable std::shared_ptr<const Plan> plan_;
  // Scratch space of firstCovering, kept so that a check of many paths allocates once.
  mutable std::vector<size_t> candidates_;
  mutable std::vector<int> hits_;
};

// The first rule that covers the path for the request, trying every rule in order with the
// plain glob matcher: the reference for RuleSet.
std::optional<Rule> Match(std::string_view path, const Request& request, const std::vector<Rule>& rules);

}  // namespace qel::ignore
