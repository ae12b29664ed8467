// The hand-written URL reader against the expression it stands for, compiled with RE2: on a
// table of tricky URLs and on many strings built from the pieces that make the expression's
// choices, every part must be the same piece of the text.
#include "git/url_reader.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/url_reference.hpp"

namespace qel::git {
namespace {

// Whether the reader agrees with the expression on text (one failure naming the text and
// the parts otherwise); returns whether the text matched.
bool agreesWithExpression(std::string_view text) {
  const testing::UrlReadingComparison comparison = testing::compareUrlReading(text);
  EXPECT_EQ(comparison.difference, "") << "text: '" << text << "'";
  return comparison.matched;
}

TEST(UrlReader, AgreesWithTheExpressionOnTrickyUrls) {
  const std::vector<std::string> urls = {
      "https://srv/group/repo.git",
      "http://u@srv:8080/a/b/c/repo.git",
      "git@srv:group/repo.git",
      "ssh://git@srv:22/group/repo.git",
      "ssh://u:p@srv:22/g/r.git/",
      "https://u:p:q@srv/g/r.git",
      "https://u@p@srv/g/r.git",
      "httpsrv/g/r.git",
      "https:srv/g/r.git",
      "sshost:g/r.git",
      "ssh:22/g/r.git",
      "srv:22:g/r.git",
      "srv:22x/g/r.git",
      "srv::g/r.git",
      "srv/g/r.git.git",
      "srv/g/r.git/.git",
      "srv/g/r.git#v1.git",
      "srv/g/r.git#",
      "srv/g/r.git#a#b",
      "srv/g/r.git//",
      "srv/g/.git",
      "srv//r.git",
      "srv/a/b/",
      "srv/g/r.git\n",
      "srv/g\n/r.git",
      "u@srv:@x/r.git",
      "h:1/a:b@c/d.git",
      "a b@srv/g/r.git",
      "\xe9@srv/g/r.git",
      "srv/g/r\xe9.git",
      "srv/g/r.gi",
      "",
      "https://",
      "://srv/g/r.git",
      "https:///srv/g/r.git",
  };
  for (const std::string& url : urls) agreesWithExpression(url);
}

// Pieces that each push one of the expression's choices one way or the other.
const std::vector<std::string> kPieces = {"a",  "1",   ".",    "-",    "_",   "/", ":",   "@",     "#",
                                          " ",  "\n",  "git",  ".git", "http", "ssh", "://", "\xff"};

std::string joined(const std::vector<size_t>& indexes) {
  std::string text;
  for (size_t i : indexes) text += kPieces[i];
  return text;
}

TEST(UrlReader, AgreesWithTheExpressionOnEveryShortJoinOfPieces) {
  std::vector<size_t> indexes;
  size_t matched = 0;
  // Every string of up to four pieces, counted like an odometer.
  for (size_t length = 0; length <= 4; ++length) {
    indexes.assign(length, 0);
    while (true) {
      // Alone, and ended the ways a repository URL ends, so that the choices before matter.
      for (const char* ending : {"", "/r.git", ".git/", "/x.git#1"}) {
        if (agreesWithExpression(joined(indexes) + ending)) ++matched;
      }
      if (::testing::Test::HasFailure()) return;
      size_t digit = 0;
      while (digit < length && ++indexes[digit] == kPieces.size()) indexes[digit++] = 0;
      if (digit == length) break;
    }
  }
  EXPECT_GT(matched, 20000u);
}

TEST(UrlReader, AgreesWithTheExpressionOnLongerGeneratedUrls) {
  std::mt19937 random(20261217);
  const std::vector<std::string> endings = {"", "/", "#a", "#1.-_", "#", "//", "#a#b", " ", "\n", ".git"};
  std::uniform_int_distribution<size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<size_t> length(1, 12);
  std::uniform_int_distribution<size_t> ending(0, endings.size() - 1);
  size_t matched = 0;
  for (int round = 0; round < 60000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += kPieces[piece(random)];
    // Most texts end the way a repository URL ends, so that the choices before it matter.
    if (round % 4 != 0) text += "/r" + std::string(round % 3 == 0 ? "" : kPieces[piece(random)]) + ".git" + endings[ending(random)];
    if (agreesWithExpression(text)) ++matched;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(matched, 1000u);
}

}  // namespace
}  // namespace qel::git
