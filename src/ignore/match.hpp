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
  bool matches(std::string_view name, size_t* work = nullptr) const;
  // The glob, and whether it is tested against the last element rather than the name.
  const Glob& glob() const { return glob_; }
  bool lastElementOnly() const { return lastElementOnly_; }

 private:
  Glob glob_;
  bool lastElementOnly_;
};

// The glob test of a rule: match(name, pattern) as PathPattern describes it.
bool match(std::string_view name, std::string_view pattern);

// The rules of one check with their patterns compiled once; the first rule that covers a
// path decides. A check asks about thousands of paths for one request, so the rules that
// apply to the request are joined, on the first question, into one automaton per way of
// testing a name (whole name, last element): one pass over a path names the first rule
// that covers it. The answers are those of trying every rule in order (the free Match
// below), as long as the work allowance lasts.
//
// A rule file comes with the repository, so a crafted one must not stall a commit: the
// matching work of the whole check is bounded, an allowance at the start and more for
// each path asked about. Real rule files stay far below it. Once a check has used it up,
// no rule covers any later path: those paths count in full (a crafted file can make a
// check stricter, never laxer), and exhausted() tells the caller to say so.
class RuleSet {
 public:
  static constexpr size_t kCheckAllowance = size_t{1} << 22;
  static constexpr size_t kPathAllowance = size_t{1} << 12;

  // allowance: the work the check may spend before its first path (tests set it low).
  explicit RuleSet(std::vector<Rule> rules, size_t allowance = kCheckAllowance);

  std::optional<Rule> Match(std::string_view path, const Request& request) const;
  // The same rule as Match, without copying it: null when none covers the path.
  const Rule* Find(std::string_view path, const Request& request) const;
  const std::vector<Rule>& rules() const { return rules_; }
  // Whether the check's matching work ran out: from then on Find answers null.
  bool exhausted() const { return exhausted_; }
  // The matching work spent so far, in the units Glob::matches counts.
  size_t spent() const { return spent_; }

 private:
  struct Compiled {
    std::optional<PathPattern> branch;  // branch rules only
    std::optional<PathPattern> path;    // absent: every path
  };
  struct Plan;
  // Whether the work so far is within the allowance; marks the check exhausted otherwise.
  bool withinAllowance() const;
  std::optional<size_t> firstCovering(std::string_view path, const Request& request) const;
  const Plan& planFor(const Request& request) const;

  std::vector<Rule> rules_;
  std::vector<Compiled> compiled_;
  // The automata of the last request asked about.
  mutable std::shared_ptr<const Plan> plan_;
  // Matching work spent by this check, and the work it may spend.
  mutable size_t spent_ = 0;
  mutable size_t allowance_;
  mutable bool exhausted_ = false;
};

// The first rule that covers the path for the request, trying every rule in order with the
// plain glob matcher: the reference for RuleSet.
std::optional<Rule> Match(std::string_view path, const Request& request, const std::vector<Rule>& rules);

}  // namespace qel::ignore
