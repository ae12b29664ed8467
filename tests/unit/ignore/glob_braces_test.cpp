// Patterns with braces run through a cached automaton and, when a name's states keep
// changing, on bit vectors that follow the braces' moves: both must answer exactly as the
// plain state-set run of the same program.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.hpp"
#include "ignore/glob.hpp"
#include "ignore/nfa.hpp"

namespace qel::ignore {
namespace {

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The plain run of the glob's own program, without any bound on its work.
bool stateSetMatch(const Glob& glob, std::string_view name) {
  if (!glob.valid()) return false;
  Simulation run(glob.program(), glob.classes());
  run.start({0});
  for (char32_t c : base::decodeUtf8(name)) {
    if (run.dead()) return false;
    run.step(c);
  }
  return run.accepted();
}

// A random pattern of pieces and brace groups (nested, with empty alternatives, at
// element starts and ends), and a name close to one it may match.
struct Generator {
  std::mt19937 rng;
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"a", "a"},   {"b", "b"},   {"/", "/"},    {"*", "ab"},   {"**", "a/b"}, {"**/", "a/"}, {"/**", "/a/b"},
      {"?", "é"},   {"[ab]", "b"}, {"[!a]", "c"}, {"é", "é"},    {"*a", "aa"},  {"\\{", "{"},  {",", ","}};

  size_t pick(size_t n) { return rng() % n; }

  void piece(std::string& pattern, std::string& likely, int depth, int budget) {
    if (depth < 3 && pick(4) == 0) {
      const size_t alternatives = 1 + pick(depth == 0 && pick(3) == 0 ? 12 : 3);
      const size_t chosen = pick(alternatives);
      pattern += '{';
      for (size_t k = 0; k < alternatives; ++k) {
        if (k > 0) pattern += ',';
        std::string text;
        const int length = static_cast<int>(pick(static_cast<size_t>(budget) + 1));
        for (int n = 0; n < length; ++n) piece(pattern, text, depth + 1, budget / 2);
        if (k == chosen) likely += text;
      }
      pattern += '}';
      return;
    }
    const auto& p = pieces[pick(pieces.size())];
    pattern += p.first;
    likely += p.second;
  }

  std::string mutate(std::string name) {
    static const std::vector<std::string> letters = {"a", "b", "c", "/", "é", ","};
    const size_t changes = pick(4);
    for (size_t k = 0; k < changes; ++k) {
      const std::string& letter = letters[pick(letters.size())];
      const size_t at = name.empty() ? 0 : pick(name.size());
      if (pick(2) == 0) name.insert(at, letter);
      else if (!name.empty() && static_cast<unsigned char>(name[at]) < 0x80) name.replace(at, 1, letter);
    }
    return name;
  }
};

TEST(GlobBraces, AgreeWithThePlainRun) {
  Generator gen{std::mt19937(20261217)};
  int matched = 0;
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    const bool longer = round % 4 == 0;
    std::string pattern, likely;
    const int length = 1 + static_cast<int>(gen.pick(longer ? 60 : 6));
    for (int k = 0; k < length; ++k) gen.piece(pattern, likely, 0, longer ? 6 : 3);
    const Glob glob(pattern);
    for (int n = 0; n < 5; ++n) {
      const std::string name = n == 0 ? likely : n == 4 ? likely + likely : gen.mutate(likely);
      const bool want = stateSetMatch(glob, name);
      matched += want;
      ++compared;
      ASSERT_EQ(glob.matches(name), want) << "pattern '" << pattern << "' name '" << name << "'";
      ASSERT_EQ(glob.matchesOnBitVectors(name), want) << "pattern '" << pattern << "' name '" << name << "'";
    }
  }
  EXPECT_GT(matched, compared / 10);
}

// Shapes at both sides of the choice between bit vectors and the automaton, and past a
// 64-instruction word: many alternatives, deep nesting, alternatives that end in a word
// other than the one they start in.
TEST(GlobBraces, WideAndNestedShapesAgreeWithThePlainRun) {
  std::string nested;
  for (int i = 0; i < 40; ++i) nested += "{a,*b";
  nested += "c";
  for (int i = 0; i < 40; ++i) nested += "}";
  const std::vector<std::string> patterns = {
      "{" + repeat("a*,", 200) + "b}c",
      "*" + nested + "*d",
      "{" + repeat("*a", 70) + ",x}b",
      "{" + repeat("a", 70) + "," + repeat("b", 70) + "}{," + repeat("c", 65) + "}",
      repeat("{a,b}*", 40) + "c",
      repeat("{,a/}**/", 30) + "x",
  };
  const std::vector<std::string> names = {
      std::string(300, 'a') + "c",         repeat("ab", 100) + "cd",       std::string(150, 'a') + "b",
      std::string(70, 'b') + std::string(65, 'c'), repeat("ab", 50) + "c", repeat("a/", 30) + "x",
      repeat("a/", 29) + "ax",             "",                             "c",
  };
  for (const std::string& pattern : patterns) {
    const Glob glob(pattern);
    for (const std::string& name : names) {
      const bool want = stateSetMatch(glob, name);
      EXPECT_EQ(glob.matches(name), want) << pattern.substr(0, 40) << " / " << name;
      EXPECT_EQ(glob.matchesOnBitVectors(name), want) << pattern.substr(0, 40) << " / " << name;
    }
  }
}

// A long chain of stars inside braces makes new live states at nearly every character of
// a long name; it used to run out of work before the end of this name and answer no match.
TEST(GlobBraces, LongStarChainInBracesIsAnsweredExactly) {
  const Glob glob("{" + repeat("*a", 2048) + ",x}b");
  EXPECT_TRUE(glob.matches(std::string(2500, 'a') + "b"));
  EXPECT_FALSE(glob.matches(std::string(2500, 'a') + "c"));
  EXPECT_TRUE(glob.matches("xb"));
}

}  // namespace
}  // namespace qel::ignore
