#include "flows/pull.hpp"

#include <gtest/gtest.h>

#include "support/git_sandbox.hpp"

namespace qel::flows {
namespace {

using Args = std::vector<std::string>;

TEST(InjectNoRebase, AddedUnlessTheCommandLineChoosesAMode) {
  const std::vector<std::pair<Args, Args>> cases = {
      {{}, {"--no-rebase"}},
      {{"origin", "main"}, {"--no-rebase", "origin", "main"}},
      {{"--no-ff"}, {"--no-rebase", "--no-ff"}},
      {{"--rebase"}, {"--rebase"}},
      {{"-r"}, {"-r"}},
      {{"origin", "--rebase=merges"}, {"origin", "--rebase=merges"}},
      {{"--ff-only", "origin"}, {"--ff-only", "origin"}},
      {{"--no-rebase"}, {"--no-rebase"}},
      {{"-rv"}, {"-rv"}},                                                   // begins with -r
      {{"--rebasex"}, {"--no-rebase", "--rebasex"}},                        // not a mode
      {{"origin", "-r"}, {"origin", "-r"}},                                 // options anywhere
      {{"--", "--rebase"}, {"--no-rebase", "--", "--rebase"}},              // after "--" a repository
      {{"--reb=merges"}, {"--reb=merges"}},                                 // an abbreviation git takes
      {{"-qr"}, {"-qr"}},                                                   // a cluster holding -r
      {{"-s", "-r"}, {"--no-rebase", "-s", "-r"}},                          // the strategy's value
      {{"-X", "--rebase"}, {"--no-rebase", "-X", "--rebase"}},              // an option's value
      {{"--no-ff-only"}, {"--no-rebase", "--no-ff-only"}},                  // git refuses it
  };
  for (const auto& [args, want] : cases) EXPECT_EQ(injectNoRebase(args), want) << ::testing::PrintToString(args);
}

// Any repository operand is git's to try (one without ".git" included); only a command line
// without one is the tool's own error.
TEST(Clone, WithoutARepositoryOperandNothingRuns) {
  testing::GitSandbox repo;
  for (const Args& args : {Args{}, Args{"-q"}, Args{"--depth", "1"}, Args{"-b", "main", "--"}}) {
    auto status = doClone(repo.runner(), args);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "no clone url specified");
  }
  EXPECT_EQ(repo.out() + repo.err(), "");
}

}  // namespace
}  // namespace qel::flows
