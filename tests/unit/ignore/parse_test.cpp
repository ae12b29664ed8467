/*
 * Feeds rule text to ParseContent and checks which lines survive as rules, which line numbers they
 * keep and what gets logged. Where the log matters, a LogCapture is created before parsing and its
 * text read afterwards, so silence can be asserted as well as warnings.
 */
#include "ignore/parse.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace qel::ignore {
namespace {

// Joins each rule's text and line number, as in "docs/@5", so one comparison covers content,
// numbering and order.
std::vector<std::string> contents(const std::vector<Rule>& rules) {
  std::vector<std::string> out;
  for (const auto& r : rules) out.push_back(r.content + "@" + std::to_string(r.Line));
  return out;
}

TEST(ParseContent, SkipsBlanksAndCommentsAndCountsEveryLine) {
  testsupport::LogCapture capture;
  const std::string content =
      "# rules\n"
      "\n"
      "*.lock\r\n"
      "   # indented comment\n"
      "\t docs/  \n"
      "a#b\n"
      "@user:alice";  // no final line break
  auto rules = ParseContent(content);
  // Skipped lines still count, so "docs/" is 5; "#" opens a comment only at the start of the
  // trimmed line, so "a#b" stays whole.
  EXPECT_EQ(contents(rules), (std::vector<std::string>{"*.lock@3", "docs/@5", "a#b@6", "@user:alice@7"}));
  EXPECT_EQ(capture.text(), "");
}

TEST(ParseContent, WarnsForEachInvalidLineAndKeepsTheOthers) {
  testsupport::LogCapture capture;
  const std::string content =
      "# header\n"
      "\n"
      "a b c\n"
      "@user\n"
      "good/\n"
      "@team:x\n"
      "\n"
      "one two\n"
      "*.bin\n";
  auto rules = ParseContent(content);
  EXPECT_EQ(contents(rules), (std::vector<std::string>{"good/@5", "*.bin@9"}));
  const std::string& log = capture.text();
  for (const char* line : {"WARN invalid rule: 'a b c' on line 3, reason: field count greater than 2\n",
                           "WARN invalid rule: '@user' on line 4, reason: miss ':' delimiter\n",
                           "WARN invalid rule: '@team:x' on line 6, reason: unsupport type: 'team'\n",
                           "WARN invalid rule: 'one two' on line 8, reason: only one pattern in line\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  }
  // The searches above would pass with extra output; four line breaks for four expected messages
  // rule that out.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
}

TEST(ParseContent, TrimsUnicodeWhiteSpace) {
  // NEL, NO-BREAK SPACE, OGHAM SPACE MARK, EN QUAD, HAIR SPACE, LINE SEPARATOR, PARAGRAPH
  // SEPARATOR, NARROW NO-BREAK SPACE, MEDIUM MATHEMATICAL SPACE, IDEOGRAPHIC SPACE, \v, \f.
  const std::string spaces =
      "\xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80\v\f";
  // The second line must trim down to a comment and the third to nothing, or more than one rule
  // would come back.
  auto rules = ParseContent(spaces + "*.lock" + spaces + "\n" + spaces + "#x\n" + spaces + "\n");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].content, "*.lock");
  EXPECT_EQ(rules[0].Pattern, "*.lock");
  // A zero-width space is not white space: it stays part of the pattern.
  auto zw = ParseContent("\xe2\x80\x8b*.lock");
  ASSERT_EQ(zw.size(), 1u);
  EXPECT_EQ(zw[0].content, "\xe2\x80\x8b*.lock");
}

TEST(ParseContent, OverlongLineEndsReadingQuietly) {
  testsupport::LogCapture capture;
  const std::string longest(kMaxRuleLine, 'x');
  auto kept = ParseContent("a\n" + longest + "\nb\n");
  EXPECT_EQ(kept.size(), 3u);
  // One character past kMaxRuleLine loses that line and the valid "b" after it, while "a", already
  // read, is kept.
  auto cut = ParseContent("a\n" + longest + "y\nb\n");
  EXPECT_EQ(contents(cut), (std::vector<std::string>{"a@1"}));
  EXPECT_EQ(capture.text(), "");
}

TEST(ParseContent, EmptyContent) {
  EXPECT_TRUE(ParseContent("").empty());
  EXPECT_TRUE(ParseContent("\n\n\r\n").empty());
}

}  // namespace
}  // namespace qel::ignore
