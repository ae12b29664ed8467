// The push command line read as git 2.39 reads it: options wherever they stand, their
// values (a required one attached or next, an optional one only attached), abbreviations,
// "--no-" forms, clusters, "--", and the operands `[repository [refspec...]]`.
#include "flows/push_args.hpp"

#include <gtest/gtest.h>

namespace qel::flows {
namespace {

// The reading in a few words, in a fixed order.
std::string describe(const PushArgs& line) {
  std::string out;
  auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  if (line.repository) add("repo=" + *line.repository);
  for (const auto& refspec : line.refspecs) add("ref=" + refspec);
  if (line.dryRun) add("dry-run");
  if (line.mirror) add("mirror");
  if (line.quiet) add("quiet");
  if (line.noVerify) add("no-verify");
  if (line.recurseSubmodules) add("submodules=" + *line.recurseSubmodules);
  if (line.gitRefuses) add("refused");
  return out;
}

struct ArgsCase {
  std::vector<std::string> args;
  std::string read;
};

TEST(PushArgs, ReadsTheLineAsGitDoes) {
  const std::vector<ArgsCase> cases = {
      {{}, ""},
      {{"-v", "origin"}, "repo=origin"},
      {{"--no-verify", "--quiet"}, "quiet no-verify"},
      {{"--no-verify", "--verify", "origin"}, "repo=origin"},  // git runs the pre-push hook again
      {{"--verify", "--no-verify"}, "no-verify"},
      {{"--porcelain", "--progress", "origin"}, "repo=origin"},
      {{"--force-with-lease", "--force-if-includes"}, ""},
      {{"--force-with-lease", "origin", "main"}, "repo=origin ref=main"},  // its value only attaches
      {{"--force-with-lease=main:abc", "origin"}, "repo=origin"},
      {{"-o", "ci.skip"}, ""},
      {{"-oci.skip", "origin"}, "repo=origin"},
      {{"--push-option", "x", "origin", "v1"}, "repo=origin ref=v1"},
      {{"--atomic", "origin", "main"}, "repo=origin ref=main"},
      {{"origin", "-q", "main", "--tags"}, "repo=origin ref=main quiet"},  // options anywhere
      {{"-q", "-v"}, ""},
      {{"-uq", "origin", "feature"}, "repo=origin ref=feature quiet"},
      {{"-n"}, "dry-run"},
      {{"--dry"}, "dry-run"},       // an abbreviation git takes
      {{"-fn", "origin"}, "repo=origin dry-run"},
      {{"--dry-run", "--no-dry-run"}, ""},
      {{"--mir"}, "mirror"},
      {{"--repo", "origin"}, "repo=origin"},
      {{"--repo=mirror", "origin"}, "repo=origin"},  // the operand wins over --repo
      {{"--receive-pack", "git-receive-pack", "origin"}, "repo=origin"},
      {{"--exec=x", "origin"}, "repo=origin"},
      {{"--recurse-submodules=on-demand"}, "submodules=on-demand"},
      {{"--recurse-submodules", "check", "origin"}, "repo=origin submodules=check"},
      {{"--recurse-submodules=only", "--no-recurse-submodules"}, "submodules=no"},
      {{"--signed", "origin"}, "repo=origin"},  // an optional value: origin is the repository
      {{"--", "-q", "main"}, "repo=-q ref=main"},
      {{"--end-of-options", "--tags"}, "repo=--tags"},
      {{"-o"}, "refused"},                // a value missing
      {{"--bogus", "origin"}, "refused"},  // unknown
      {{"--f"}, "refused"},               // ambiguous: force, force-with-lease, force-if-includes, follow-tags
      {{"--no-ipv4"}, "refused"},         // git refuses its negation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parsePushArgs(c.args)), c.read) << ::testing::PrintToString(c.args);
  }
}

TEST(PushArgs, AnAddedOptionGoesBeforeTheEndOfTheOptions) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{}, {"--x"}},
      {{"origin", "main"}, {"origin", "main", "--x"}},
      {{"-o", "--", "origin"}, {"-o", "--", "origin", "--x"}},  // "--" is -o's value
      {{"origin", "--", "main"}, {"origin", "--x", "--", "main"}},
      {{"--end-of-options", "main"}, {"--x", "--end-of-options", "main"}},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(withLastOption(args, parsePushArgs(args), "--x"), want) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace qel::flows
