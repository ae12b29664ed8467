/*
 * Turns one line into a rule: a leading "@" in the first field marks a branch or user rule, and a
 * second field is then its path pattern. Each refusal carries the line and its number, from which
 * message() builds the text to be logged.
 */
#include "ignore/rule.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace qel::ignore {

std::string ErrInvalidRule::message() const {
  return fmt::format("invalid rule: '{}' on line {}, reason: {}", content, lineNum, reason);
}

tl::expected<Rule, ErrInvalidRule> parseRule(std::string_view line, int64_t n) {
  auto invalid = [&](std::string reason) {
    return tl::unexpected<ErrInvalidRule>(ErrInvalidRule{std::string(line), n, std::move(reason)});
  };
  const auto fields = base::splitFields(line);
  if (fields.size() > 2) return invalid("field count greater than 2");

  Rule rule;
  rule.content = std::string(line);
  rule.Line = n;
  const std::string_view first = fields.empty() ? std::string_view() : fields[0];
  if (!first.empty() && first[0] == '@') {
    const size_t colon = first.find(':');
    if (colon == std::string_view::npos) return invalid("miss ':' delimiter");
    // For "@user:ann src/a.c" the colon is at 5, so the four characters from 1 give "user" and the
    // rest of the field, "ann", becomes the target.
    const std::string_view type = first.substr(1, colon - 1);
    if (type == "user") {
      rule.Type = RuleTypeUser;
    } else if (type == "branch") {
      rule.Type = RuleTypeBranch;
    } else {
      return invalid(fmt::format("unsupport type: '{}'", type));
    }
    rule.Target = std::string(first.substr(colon + 1));
  } else {
    rule.Type = RuleTypePath;
    rule.Pattern = std::string(line);
  }

  if (fields.size() == 2) {
    if (rule.Type == RuleTypePath) return invalid("only one pattern in line");
    rule.Pattern = std::string(fields[1]);
  }
  return rule;
}

}  // namespace qel::ignore
