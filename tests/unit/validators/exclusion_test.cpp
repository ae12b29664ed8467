#include "validators/exclusion.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace qel::validators {
namespace {

TEST(Exclusion, SearchedAnywhereInThePath) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"README.md", true},
      {"a/b.json", true},
      {"CHANGELOG.txt", true},
      {"docs/CHANGELOG", true},
      {"www/static/x.c", true},
      {"a/www/static/x.c", true},
      {"a.json5", true},
      {"x.md.c", true},
      {"icons/logo.svg", true},
      {"conf.yml", true},
      {"conf.yaml", true},
      {"db/init.sql", true},
      {"pom.xml", true},
      {"src/main.c", false},
      {"README.MD", false},
      {"changelog", false},
      {"md", false},
      {"www/staticx/a.c", false},
      {"a.Json", false},
      {"", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(isExcludedByPattern(path), want) << path;
  EXPECT_EQ(exclusionExpression().size(), 65u);
}

// The search is written by hand; the expression it stands for decides. Paths are built
// from pieces near every edge of it: partial words, line feeds (which the expression's
// "." does not cross), bytes that are not UTF-8, several occurrences in one path.
TEST(Exclusion, AnswersAsTheExpressionDoes) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  const RE2 expression(re2::StringPiece(exclusionExpression().data(), exclusionExpression().size()), options);
  ASSERT_TRUE(expression.ok());
  const std::vector<std::string> pieces = {"",    "a",    ".",         ".m",         ".md",  ".yam", ".yaml", ".sq",
                                           "sql", "CHANGELO", "CHANGELOG", "www/static", "www/static/", "\n",
                                           "/",   "\xc3\xa9", "\xff", ".json", "..", "w"};
  size_t excluded = 0;
  for (const std::string& a : pieces) {
    for (const std::string& b : pieces) {
      for (const std::string& c : pieces) {
        const std::string path = a + b + c;
        const bool want = RE2::PartialMatch(re2::StringPiece(path.data(), path.size()), expression);
        ASSERT_EQ(isExcludedByPattern(path), want) << path;
        excluded += want ? 1 : 0;
      }
    }
  }
  EXPECT_GT(excluded, 0u);
}

}  // namespace
}  // namespace qel::validators
