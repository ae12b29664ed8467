/*
 * Runs the rule-line parser over two tables, one of lines it accepts and one of lines it refuses.
 * An accepted line must yield its type, target and pattern together with the original text and
 * line number. A refused line must yield an error that carries the same text and number, so the
 * full message can be rebuilt from the parts.
 */
#include "ignore/rule.hpp"

#include <gtest/gtest.h>

namespace qel::ignore {
namespace {

// A line without a leading '@' is a path rule with an empty target. Otherwise the first colon ends
// the type: "@user:a:b:c x" gives target "a:b:c" and pattern "x".
TEST(ParseRule, ValidLines) {
  struct Case {
    std::string line;
    RuleType type;
    std::string target, pattern;
  };
  const std::vector<Case> cases = {
      {"*.lock", RuleTypePath, "", "*.lock"},
      {"src/*.c", RuleTypePath, "", "src/*.c"},
      {"@user:alice", RuleTypeUser, "alice", ""},
      {"@user:alice docs/", RuleTypeUser, "alice", "docs/"},
      {"@branch:release/ docs/", RuleTypeBranch, "release/", "docs/"},
      {"@branch:main", RuleTypeBranch, "main", ""},
      {"@branch:", RuleTypeBranch, "", ""},
      {"@user:a:b:c x", RuleTypeUser, "a:b:c", "x"},
      {"@branch:x\t \xe3\x80\x80y", RuleTypeBranch, "x", "y"},  // any run of white space separates
  };
  for (const auto& c : cases) {
    auto rule = parseRule(c.line, 7);
    ASSERT_TRUE(rule.has_value()) << c.line << ": " << rule.error().message();
    EXPECT_EQ(rule->content, c.line);
    EXPECT_EQ(rule->Line, 7);
    EXPECT_EQ(rule->Type, c.type) << c.line;
    EXPECT_EQ(rule->Target, c.target) << c.line;
    EXPECT_EQ(rule->Pattern, c.pattern) << c.line;
  }
}

// The order of the checks shows here: "@user:x a # note" has a valid type, yet its four fields are
// reported first.
TEST(ParseRule, EachReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b c", "field count greater than 2"},
      {"@user:x a # note", "field count greater than 2"},
      {"@user", "miss ':' delimiter"},
      {"@branch x", "miss ':' delimiter"},
      {"@group:x", "unsupport type: 'group'"},
      {"@User:x", "unsupport type: 'User'"},
      {"@:x", "unsupport type: ''"},
      {"a.txt b.txt", "only one pattern in line"},
      {"*.lock #comment", "only one pattern in line"},
  };
  for (const auto& [line, reason] : cases) {
    auto rule = parseRule(line, 3);
    ASSERT_FALSE(rule.has_value()) << line;
    EXPECT_EQ(rule.error().reason, reason);
    EXPECT_EQ(rule.error().content, line);
    EXPECT_EQ(rule.error().lineNum, 3);
    EXPECT_EQ(rule.error().message(), "invalid rule: '" + line + "' on line 3, reason: " + reason);
    EXPECT_EQ(rule.error().toError().message(), rule.error().message());
  }
}

}  // namespace
}  // namespace qel::ignore
