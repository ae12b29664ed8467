#include "ignore/glob.hpp"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace qel::ignore {
namespace {

struct GlobCase {
  std::string pattern;
  std::string name;
  bool want;
};

void expectTable(const std::vector<GlobCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(globMatch(c.pattern, c.name), c.want) << "pattern '" << c.pattern << "' name '" << c.name << "'";
  }
}

TEST(Glob, StarAndQuestionStayInsideAnElement) {
  expectTable({
      {"*", "", true},
      {"*", "abc", true},
      {"*", "a/b", false},
      {"*.c", "main.c", true},
      {"*.c", "src/main.c", false},
      {"src/*.c", "src/a.c", true},
      {"src/*.c", "src/x/a.c", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY/c", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "/", false},
      {"??", "a", false},
      {"a?c", "abc", true},
      {"caf?.txt", "caf\xc3\xa9.txt", true},  // one character, two bytes
      {"x", "X", false},
      {"", "", true},
      {"", "a", false},
      {"abc", "abcd", false},
  });
}

TEST(Glob, DoubleStarSpansElements) {
  expectTable({
      {"**", "", true},
      {"**", "a/b/c", true},
      {"**/b", "b", true},
      {"**/b", "a/b", true},
      {"**/b", "a/x/b", true},
      {"**/b", "ab", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "ab", false},
      {"a/**/b", "a/xb", false},
      {"a/**", "a/", true},
      {"a/**", "a/x", true},
      {"a/**", "a/x/y", true},
      {"a/**", "a", false},
      {"**/**/x", "x", true},
      {"**/**/x", "p/q/x", true},
      {"a/**/**/b", "a/b", true},
      {"***/b", "p/q/b", true},  // a longer run of stars as a whole element is a globstar too
      // Not a whole element: acts as "*".
      {"a**", "abc", true},
      {"a**", "ab/c", false},
      {"**b", "ab", true},
      {"**b", "a/b", false},
      {"a/**b", "a/xb", true},
      {"a/**b", "a/x/b", false},
  });
}

TEST(Glob, BracketClasses) {
  expectTable({
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "a", false},
      {"[^a-c]", "d", true},
      {"[^a-c]", "b", false},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[\\]]", "]", true},
      {"[\\-]", "-", true},
      {"[z-a]", "m", false},   // an empty range
      {"[!x]", "/", false},    // never the separator
      {"[/]", "/", false},
      {"[!]", "q", true},      // an empty negated class: any character but "/"
      {"[]", "q", false},      // an empty class
      {"[\xc3\xa9]", "\xc3\xa9", true},
      {"[a-z][0-9]", "q7", true},
      {"[*?{]", "{", true},    // special characters are ordinary inside a class
  });
}

TEST(Glob, BraceAlternatives) {
  expectTable({
      {"{a,b}", "a", true},
      {"{a,b}", "b", true},
      {"{a,b}", "c", false},
      {"*.{c,h}", "x.h", true},
      {"*.{c,h}", "x.cpp", false},
      {"{a,{b,c}}d", "cd", true},
      {"{a,{b,c}}d", "ad", true},
      {"{a,{b,c}}d", "dd", false},
      {"x{,y}", "x", true},
      {"x{,y}", "xy", true},
      {"{}", "", true},
      {"{src,lib}/**/*.go", "lib/a/b.go", true},
      {"{src,lib}/**/*.go", "bin/b.go", false},
      {"{**/a,b}", "p/q/a", true},        // the brace stood at an element start
      {"{a/**,b}", "a/x/y", true},        // an alternative's end ends the element
      {"a,b", "a,b", true},               // commas and closing braces outside braces are ordinary
      {"a}", "a}", true},
      {"{a\\,b}", "a,b", true},
      {"{a\\}b}", "a}b", true},
  });
}

TEST(Glob, EscapesAndLiterals) {
  expectTable({
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?", "?", true},
      {"\\[a]", "[a]", true},
      {"\\{a,b}", "{a,b}", true},
      {"a\\\\b", "a\\b", true},
      {"\\a", "a", true},
  });
}

TEST(Glob, BytesThatAreNotUtf8StandForThemselves) {
  expectTable({
      {"a?b", "a\xff" "b", true},
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
      {"?", "\xc3", true},             // a cut-off sequence is one unit
      {"?", "\xc0\xaf", false},        // an overlong "/" is two units, and no separator
      {"*", "\xc0\xaf", true},
      {"[\xfe-\xff]", "\xfe", true},
  });
}

TEST(Glob, MalformedPatternsMatchNothing) {
  for (const char* pattern : {"[abc", "[", "[!", "{a,b", "{", "{a,{b}", "abc\\", "[a\\", "{a,b}\\"}) {
    Glob glob(pattern);
    EXPECT_FALSE(glob.valid()) << pattern;
    for (const char* name : {"", "a", "abc", "[abc", "{a,b", "abc\\"}) {
      EXPECT_FALSE(glob.matches(name)) << pattern << " / " << name;
    }
  }
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Patterns that make a backtracking or expanding matcher explode: each must finish at once
// against long names (there is deliberately no timing assertion; a hang fails the run).
TEST(Glob, AdversarialPatternsFinish) {
  const std::string as(2000, 'a');
  const std::string deepPath = repeat("a/", 1000) + "y";
  const std::string manyStars = repeat("*a", 100) + "*b";
  const std::string manyGlobstars = repeat("**/", 100) + "x";
  const std::string deepBraces = repeat("{a,", 2000) + "b" + repeat("}", 2000);
  const std::string wideBraces = "{" + repeat("a*,", 100) + "b}";
  const std::string nestedStars = repeat("{*,", 100) + repeat("a}", 100);
  // 2^40 expansions: "ab" at each of 40 places.
  const std::string product = repeat("{a,b}", 40);

  struct Case {
    std::string pattern, name;
    bool want;
  };
  const std::vector<Case> cases = {
      {"*a*a*a*a*a*a*a*b", std::string(5000, 'a'), false},
      {manyStars, as, false},
      {manyStars, as + "b", true},
      {"**/**/**/**/x", deepPath, false},
      {manyGlobstars, deepPath, false},
      {manyGlobstars, deepPath.substr(0, deepPath.size() - 1) + "x", true},
      {deepBraces, "a", true},
      {deepBraces, "b", true},
      {deepBraces, as, false},
      {wideBraces, as + "c", true},
      {wideBraces, std::string(2000, 'c'), false},
      {nestedStars, as, true},
      {nestedStars, as + "/", false},
      {product, repeat("ab", 20), true},
      {product, repeat("ab", 19) + "ac", false},
      {repeat("{" + product + ",x}", 3), repeat("ab", 60), true},
      {std::string(60000, '*') + "b", std::string(5000, 'a'), false},
      {std::string(3000, '?'), as, false},
      {repeat("[a-z]", 3000), as, false},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatch(c.pattern, c.name), c.want) << c.pattern.substr(0, 40);
}

// Past the work limit a match gives up: this one would match, but the live states of its
// hundred-star chain change with each of the first hundred characters.
TEST(Glob, GivesUpPastTheWorkLimit) {
  const std::string chain = "{" + repeat("*a", 100) + ",b}c";
  const std::string name = std::string(1000, 'a') + "c";
  EXPECT_TRUE(Glob(chain).matches(name));
  EXPECT_FALSE(Glob(chain, 10000).matches(name));
  EXPECT_TRUE(Glob(chain, 10000).matches("bc"));
}

// A hundred alternatives keep a hundred instructions live at every character, but the same
// ones: the states are built once, and a long name costs little more than a short one.
TEST(Glob, BracesReuseTheirStates) {
  const Glob wide("{" + repeat("a*,", 100) + "b}");
  size_t shortWork = 0;
  size_t longWork = 0;
  EXPECT_TRUE(wide.matches("ac", &shortWork));
  EXPECT_TRUE(wide.matches(std::string(1000, 'a') + "c", &longWork));
  EXPECT_LT(longWork, 5 * shortWork + 10000);
}

// ---- A slow reference ---------------------------------------------------------------
// Expands braces, then matches by plain recursion; exponential, so only for short inputs.
// Globstars are decided on each expanded text: "**" whole between "/" or the ends.

// The index of the "]" that closes the class opened at i, or past the end.
size_t classEnd(const std::string& p, size_t i) {
  size_t j = i + 1;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
  while (j < p.size() && p[j] != ']') j += p[j] == '\\' ? 2 : 1;
  return j;
}

// Splits "{...}" alternatives at the top level; returns false when the pattern is malformed.
bool expandBraces(const std::string& p, std::vector<std::string>& out) {
  size_t open = std::string::npos;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
      if (i >= p.size()) return false;
      continue;
    }
    if (p[i] == '[') {  // skip a class whole
      i = classEnd(p, i);
      if (i >= p.size()) return false;
      continue;
    }
    if (p[i] == '{') {
      open = i;
      break;
    }
  }
  if (open == std::string::npos) {
    out.push_back(p);
    return true;
  }
  int depth = 0;
  std::vector<std::string> alternatives;
  std::string current;
  for (size_t i = open + 1; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) return false;
      current += c;
      current += p[++i];
      continue;
    }
    if (c == '[') {
      size_t j = classEnd(p, i);
      if (j >= p.size()) return false;
      current += p.substr(i, j - i + 1);
      i = j;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && depth == 0) {
      alternatives.push_back(current);
      for (const auto& alt : alternatives) {
        if (!expandBraces(p.substr(0, open) + alt + p.substr(i + 1), out)) return false;
      }
      return true;
    }
    if (c == '}') --depth;
    if (c == ',' && depth == 0) {
      alternatives.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  return false;
}

// Plain recursive match of one brace-free pattern (ASCII only).
bool naiveMatch(const std::string& p, size_t i, const std::string& s, size_t j) {
  if (i == p.size()) return j == s.size();
  char c = p[i];
  if (c == '*') {
    size_t k = i;
    while (k < p.size() && p[k] == '*') ++k;
    bool whole = k - i >= 2 && (i == 0 || p[i - 1] == '/') && (k == p.size() || p[k] == '/');
    if (whole && k < p.size()) {  // "**/": nothing, or anything up to and including a "/"
      if (naiveMatch(p, k + 1, s, j)) return true;
      for (size_t e = j; e < s.size(); ++e) {
        if (s[e] == '/' && naiveMatch(p, k + 1, s, e + 1)) return true;
      }
      return false;
    }
    if (whole) return true;  // trailing "**": the rest, whatever it is
    for (size_t e = j; e <= s.size(); ++e) {
      if (naiveMatch(p, k, s, e)) return true;
      if (e < s.size() && s[e] == '/') break;
    }
    return false;
  }
  if (j == s.size()) return false;
  if (c == '?') return s[j] != '/' && naiveMatch(p, i + 1, s, j + 1);
  if (c == '[') {
    size_t k = i + 1;
    bool negated = false;
    if (k < p.size() && (p[k] == '!' || p[k] == '^')) negated = true, ++k;
    bool found = false;
    while (p[k] != ']') {
      char lo = p[k] == '\\' ? p[++k] : p[k];
      ++k;
      char hi = lo;
      if (p[k] == '-' && p[k + 1] != ']') {
        ++k;
        hi = p[k] == '\\' ? p[++k] : p[k];
        ++k;
      }
      if (lo <= s[j] && s[j] <= hi) found = true;
    }
    return s[j] != '/' && found != negated && naiveMatch(p, k + 1, s, j + 1);
  }
  if (c == '\\') return p[i + 1] == s[j] && naiveMatch(p, i + 2, s, j + 1);
  return c == s[j] && naiveMatch(p, i + 1, s, j + 1);
}

bool referenceMatch(const std::string& pattern, const std::string& name) {
  std::vector<std::string> expanded;
  if (!expandBraces(pattern, expanded)) return false;
  for (const auto& p : expanded) {
    if (naiveMatch(p, 0, name, 0)) return true;
  }
  return false;
}

// A stray "}" or "," outside braces is an ordinary character to both matchers, but the
// reference's expansion cannot tell; and a "**" is decided on the pattern as written, not
// on each expansion, so stars next to a brace are left out when another star could meet
// them. The generator leaves such patterns out.
bool comparable(const std::string& p) {
  int depth = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
      continue;
    }
    if (p[i] == '{') ++depth;
    if (p[i] == '}' && --depth < 0) return false;
    if (p[i] == ',' && depth == 0) return false;
  }
  // Stars on both sides of a brace may meet as "**" in an expansion.
  const bool severalStars = std::count(p.begin(), p.end(), '*') >= 2;
  for (size_t i = 0; i < p.size() && severalStars; ++i) {
    if (p[i] != '*') continue;
    if (i > 0 && std::string("{},").find(p[i - 1]) != std::string::npos) return false;
    if (i + 1 < p.size() && std::string("{},").find(p[i + 1]) != std::string::npos) return false;
  }
  return true;
}

TEST(Glob, AgreesWithSlowReference) {
  const std::vector<std::string> pieces = {"a", "b", "/", "*", "**", "?", "[ab]", "[!a]", "[a-c]",
                                           "{a,b}", "{,a/}", "{a,{b,/}}", "\\*", "\\a", "{", "}", ",", "["};
  const std::string alphabet = "ab/*";
  std::mt19937 rng(20240611);
  int compared = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string pattern;
    int length = static_cast<int>(rng() % 6);
    for (int k = 0; k < length; ++k) pattern += pieces[rng() % pieces.size()];
    if (!comparable(pattern)) continue;
    std::string name;
    int nameLength = static_cast<int>(rng() % 7);
    for (int k = 0; k < nameLength; ++k) name += alphabet[rng() % alphabet.size()];
    ++compared;
    ASSERT_EQ(globMatch(pattern, name), referenceMatch(pattern, name))
        << "pattern '" << pattern << "' name '" << name << "'";
  }
  EXPECT_GT(compared, 1000);
}

// The expression stands in for the glob when many rules are tested at once: it must
// match every name the glob matches, and exactly those when pattern and name are ASCII.
// A pattern without braces runs on bit vectors; wrapped in one brace pair (which changes
// nothing it matches) the same pattern runs on the state-set simulation. The two must
// agree on every name, also for programs longer than one 64-bit word and for names far
// longer than the slow reference can take.
TEST(Glob, BitVectorChainAgreesWithStateSets) {
  // Each piece with a text it may stand for, so that many names come close to matching.
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"a", "a"},     {"b", "b"},         {"/", "/"},       {"/", "/"},       {"*", "ab"},    {"**", "a/b"},
      {"**/", "a/"},  {"/**", "/a/b"},    {"?", "é"},       {"[ab]", "b"},    {"[!a]", "c"},  {"[a-c]", "c"},
      {"[!/]", "ö"},  {"\\*", "*"},       {"é", "é"},       {"[é-ü]", "ö"},   {"[!é]", "a"},  {"\xff", "\xff"},
      {"[", "["}};
  const std::vector<std::string> letters = {"a", "b", "c", "/", "é", "ö", "\xff", "*"};
  std::mt19937 rng(20261216);
  int matched = 0;
  for (int round = 0; round < 6000; ++round) {
    const bool longer = round % 4 == 0;
    std::string pattern, likely;
    const int length = static_cast<int>(rng() % (longer ? 120 : 8));
    for (int k = 0; k < length; ++k) {
      const auto& piece = pieces[rng() % pieces.size()];
      pattern += piece.first;
      likely += piece.second;
    }
    const Glob chain(pattern);
    const Glob states("{" + pattern + "}");
    ASSERT_EQ(chain.valid(), states.valid()) << pattern;
    for (int n = 0; n < 6; ++n) {
      std::string name = likely;
      // Change a few characters of the likely name, or make a random one.
      if (n == 5) name.clear();
      const int changes = n == 0 ? 0 : static_cast<int>(rng() % (longer ? 200 : 10));
      for (int k = 0; k < changes; ++k) {
        const std::string& letter = letters[rng() % letters.size()];
        const size_t at = name.empty() ? 0 : rng() % name.size();
        if (n == 5 || rng() % 2) name.insert(at, letter);
        else if (!name.empty() && static_cast<unsigned char>(name[at]) < 0x80) name.replace(at, 1, letter);
      }
      const bool want = states.matches(name);
      matched += want;
      ASSERT_EQ(chain.matches(name), want) << "pattern '" << pattern << "' name '" << name << "'";
    }
  }
  EXPECT_GT(matched, 1000);
}

}  // namespace
}  // namespace qel::ignore
