// Alias values split as git splits them, and the built-in names git never reads as aliases.
#include "git/alias.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/git_sandbox.hpp"

namespace qel::git {
namespace {

using ::testing::ElementsAre;

// A refused value adds a test failure and yields the word "<error>", so the caller's comparison
// still has a list to print and no empty result is dereferenced.
std::vector<std::string> split(std::string_view value) {
  auto words = splitAliasValue(value);
  EXPECT_TRUE(words) << value;
  return words ? *words : std::vector<std::string>{"<error>"};
}

// A run of blanks parts words once. A backslash escapes the next character outside quotes and
// inside double quotes, but is an ordinary character inside single ones. Quotes may open in
// mid-word, so com'mit' is one word, and an empty pair still makes a word.
TEST(SplitAliasValue, GitsQuotingAndBlanks) {
  EXPECT_THAT(split("commit -a"), ElementsAre("commit", "-a"));
  EXPECT_THAT(split("commit \t -a"), ElementsAre("commit", "-a"));
  EXPECT_THAT(split("commit -m 'two words'"), ElementsAre("commit", "-m", "two words"));
  EXPECT_THAT(split("commit -m \"say \\\"hi\\\"\""), ElementsAre("commit", "-m", "say \"hi\""));
  EXPECT_THAT(split("commit -m 'back\\slash'"), ElementsAre("commit", "-m", "back\\slash"));
  EXPECT_THAT(split("commit -m one\\ word"), ElementsAre("commit", "-m", "one word"));
  EXPECT_THAT(split("com'mit'"), ElementsAre("commit"));
  EXPECT_THAT(split("commit ''"), ElementsAre("commit", ""));
  // Blanks at either end make an empty word there, as they do for git.
  EXPECT_THAT(split(" commit"), ElementsAre("", "commit"));
  EXPECT_THAT(split("commit "), ElementsAre("commit", ""));
}

TEST(SplitAliasValue, UnclosedQuoteAndTrailingBackslashAreRefused) {
  EXPECT_FALSE(splitAliasValue("commit -m 'open"));
  EXPECT_FALSE(splitAliasValue("commit -m \"open"));
  EXPECT_FALSE(splitAliasValue("commit \\"));
}

TEST(IsBuiltinCommand, TheInstalledGitsBuiltins) {
  EXPECT_TRUE(isBuiltinCommand("status"));
  EXPECT_TRUE(isBuiltinCommand("commit"));
  EXPECT_FALSE(isBuiltinCommand("ci"));
  EXPECT_FALSE(isBuiltinCommand("Status"));
  EXPECT_FALSE(isBuiltinCommand("lfs"));
  testing::GitSandbox repo;
  // The checks above hold for whatever git is installed; the full comparison below makes sense
  // only for the release the list was taken from.
  if (repo.git({"version"}).rfind("git version 2.39.", 0) != 0) GTEST_SKIP() << "the list is git 2.39's";
  std::string listing = repo.git({"--list-cmds=builtins"});
  size_t count = 0;
  // Each name must end in a line feed, the last one too, for start to move past the end of the
  // listing. The count grows once for each name.
  for (size_t start = 0, end; start < listing.size(); start = end + 1, ++count) {
    end = listing.find('\n', start);
    const std::string word = listing.substr(start, end - start);
    EXPECT_TRUE(isBuiltinCommand(word)) << word;
  }
  // Without the count an empty or shortened listing would pass, as the loop checks only the names
  // it finds.
  EXPECT_EQ(count, 141u);
}

TEST(LookUpAlias, ReadsAsGitDoesWithTheLeadingOptions) {
  testing::GitSandbox repo;
  repo.git({"config", "alias.ci", "commit"});
  // With --add the first value stays, so the key really has two values for the lookup to choose
  // between.
  repo.git({"config", "--add", "alias.ci", "commit -a"});
  EXPECT_EQ(lookUpAlias(repo.runner(), "ci"), "commit -a");  // the last value wins
  EXPECT_EQ(lookUpAlias(repo.runner(), "CI"), "commit -a");  // names are not case-sensitive
  EXPECT_EQ(lookUpAlias(repo.runner(), "nothing"), std::nullopt);
  // This alias exists only in the runner's leading options, so the lookup must pass them on to git
  // to find it.
  EXPECT_EQ(lookUpAlias(repo.runner().WithLeadingOptions({"-c", "alias.x=push"}), "x"), "push");
}

}  // namespace
}  // namespace qel::git
