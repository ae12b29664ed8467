// What a commit command line records, as git decides it, for the line-limit check.
#include <gtest/gtest.h>

#include "flows/commit.hpp"
#include "support/git_sandbox.hpp"

namespace qel::flows {
namespace {

using validators::CommitSource;

// The enum value is the index into names, so the texts must stay in the order of CommitSource's
// values. Paths are joined by plain spaces, so a path holding a space looks like two.
std::string describe(const base::Result<validators::CommitContents>& contents) {
  if (!contents) return "refused: " + contents.error().message();
  static const char* const names[] = {"staged", "all tracked", "staged with paths", "head with paths"};
  std::string out = names[static_cast<int>(contents->source)];
  for (const auto& path : contents->paths) out += " " + path;
  return out;
}

TEST(CommitContents, FollowsGitsChoice) {
  testing::GitSandbox repo;
  // The second entry is quoted as git quotes paths. It must come out as the single path "b c.c",
  // without its quotes.
  repo.write("list", "a.c\n\"b c.c\"\n");
  // "head with paths" followed by no path means that HEAD's content is recorded unchanged, as when
  // only the message is reworded.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-m", "x"}, "staged"},
      {{"-S", "-a", "-m", "x"}, "all tracked"},
      {{"--gpg-sign", "a.c"}, "head with paths a.c"},
      {{"-o", "a.c"}, "head with paths a.c"},
      {{"--only", "--amend"}, "head with paths"},
      {{"-i", "a.c", "b.c"}, "staged with paths a.c b.c"},
      {{"-i"}, "staged"},  // git refuses it
      {{"--pathspec-from-file=list"}, "head with paths a.c b c.c"},
      {{"-i", "--pathspec-from-file", "list"}, "staged with paths a.c b c.c"},
      {{"--fixup=reword:HEAD"}, "head with paths"},
      {{"--fixup=amend:HEAD"}, "staged"},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(describe(commitContents(repo.runner(), parseCommitArgs(args))), want)
        << ::testing::PrintToString(args);
  }
  // Interactive choices and a list on standard input are not known from the command line, and the
  // file "missing" does not exist. Only the "refused: " prefix is compared, so the wording of the
  // errors may change.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-p"}, {"--interactive"}, {"--pathspec-from-file=-"}, {"--pathspec-from-file", "missing"}}) {
    EXPECT_EQ(describe(commitContents(repo.runner(), parseCommitArgs(args))).rfind("refused: ", 0), 0u)
        << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace qel::flows
