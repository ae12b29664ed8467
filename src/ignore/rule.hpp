// Ignore rules: files whose changed lines do not count toward the server's line limits,
// for everybody, for one user or on some branches, one rule per line of the rule file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "base/error.hpp"

namespace qel::ignore {

// Who and where a check is made for.
struct Request {
  std::string User;
  std::string Branch;
};

enum RuleType : int {
  RuleTypePath = 0,    // a pattern alone
  RuleTypeBranch = 1,  // @branch:<branch pattern> [path pattern]
  RuleTypeUser = 2,    // @user:<user name> [path pattern]
};

struct Rule {
  // The trimmed line, for log lines.
  std::string content;
  // Counted from 1 over all lines of the file, blank lines and comments included.
  int64_t Line = 0;
  RuleType Type = RuleTypePath;
  // The branch pattern or the user name; empty for path rules.
  std::string Target;
  // The path pattern; empty for a branch or user rule that covers every path.
  std::string Pattern;
};

// A line that cannot be parsed.
struct ErrInvalidRule {
  std::string content;
  int64_t lineNum = 0;
  std::string reason;

  // "invalid rule: '<line>' on line <n>, reason: <reason>"
  std::string message() const;
  base::Error toError() const { return base::Error(message()); }
};

// Parses one trimmed line, numbered n.
tl::expected<Rule, ErrInvalidRule> parseRule(std::string_view line, int64_t n);

}  // namespace qel::ignore
