// The commit command line read as git 2.39 reads it: each case's expectation is what git
// does with the line (an optional value only ever attached, abbreviations, "--no-" forms,
// clusters, "--" and "--end-of-options", the refusals of its parse-options).
#include "flows/commit_args.hpp"

#include <gtest/gtest.h>

namespace qel::flows {
namespace {

// The scan in a few words: the facts set, in a fixed order, "paths=" with the paths
// joined by "|", and "refused" when git stops at a usage error.
std::string describe(const CommitArgs& scan) {
  std::string out;
  auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  if (scan.autoStageAll) add("all");
  if (scan.includeMode) add("include");
  if (scan.onlyMode) add("only");
  if (scan.interactive) add("interactive");
  if (scan.amend) add("amend");
  if (scan.fixup) add("fixup=" + *scan.fixup);
  if (scan.pathspecFromFile) add("from=" + *scan.pathspecFromFile);
  if (scan.pathspecFileNul) add("nul");
  if (!scan.pathspec.empty()) {
    std::string paths;
    for (const auto& path : scan.pathspec) paths += (paths.empty() ? "" : "|") + path;
    add("paths=" + paths);
  }
  if (scan.gitRefuses) add("refused");
  return out;
}

struct ArgsCase {
  std::vector<std::string> args;
  std::string scanned;
};

class CommitArgsTable : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommitArgsTable, ReadsTheLineAsGitDoes) {
  const ArgsCase& c = GetParam();
  EXPECT_EQ(describe(parseCommitArgs(c.args)), c.scanned) << ::testing::PrintToString(c.args);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitArgsTable,
    ::testing::Values(
        ArgsCase{{}, ""},
        // -S and --gpg-sign take a key only when it is attached: the next argument stays
        // an option or a path.
        ArgsCase{{"-S", "-a", "-m", "s"}, "all"},
        ArgsCase{{"--gpg-sign", "-a", "-m", "s"}, "all"},
        ArgsCase{{"-Skey", "-a"}, "all"},
        ArgsCase{{"--gpg-sign=k", "-a"}, "all"},
        ArgsCase{{"--gpg", "-a"}, "all"},
        ArgsCase{{"-S", "a.c"}, "paths=a.c"},
        ArgsCase{{"--gpg-sign", "a.c"}, "paths=a.c"},
        ArgsCase{{"-aS"}, "all"},
        ArgsCase{{"-Sa"}, ""},  // "a" is the key
        ArgsCase{{"--no-gpg-sign", "-a"}, "all"},
        ArgsCase{{"--no-gpg-sign=k", "-a"}, "refused"},
        // -u and --untracked-files likewise.
        ArgsCase{{"-u", "-a"}, "all"},
        ArgsCase{{"-uno", "-a"}, "all"},
        ArgsCase{{"-u", "no"}, "paths=no"},
        ArgsCase{{"--untracked-files", "-a"}, "all"},
        ArgsCase{{"--untracked", "-a"}, "all"},
        ArgsCase{{"--untracked-files=no", "x"}, "paths=x"},
        // Required values: attached, or the next argument whatever it looks like.
        ArgsCase{{"-am", "msg"}, "all"},
        ArgsCase{{"-ma"}, ""},
        ArgsCase{{"-cm", "x"}, "paths=x"},
        ArgsCase{{"-m", "fix", "a.txt"}, "paths=a.txt"},
        ArgsCase{{"--message=x", "y.txt"}, "paths=y.txt"},
        ArgsCase{{"--message", "x", "y.txt"}, "paths=y.txt"},
        ArgsCase{{"--mess", "-a"}, ""},  // "-a" is the message
        ArgsCase{{"-m", "--", "a.txt"}, "paths=a.txt"},
        ArgsCase{{"--fixup=x", "-a"}, "all fixup=x"},
        ArgsCase{{"--fixup", "x", "-a"}, "all fixup=x"},
        ArgsCase{{"--fixup=reword:HEAD", "--fixup=amend:HEAD"}, "fixup=amend:HEAD"},
        ArgsCase{{"--fixup=x", "--no-fixup"}, ""},
        ArgsCase{{"--author", "x", "-a"}, "all"},
        ArgsCase{{"--author=x", "a.c"}, "paths=a.c"},
        ArgsCase{{"-Fa", "r"}, "paths=r"},
        ArgsCase{{"-vF", "msgfile", "r"}, "paths=r"},
        ArgsCase{{"-v", "x.txt"}, "paths=x.txt"},
        ArgsCase{{"--trailer", "-a"}, ""},
        // Abbreviations and negations.
        ArgsCase{{"--al", "-m", "x"}, "refused"},  // --all, --allow-empty, --allow-empty-message
        ArgsCase{{"--all", "-m", "x"}, "all"},
        ArgsCase{{"--incl", "r"}, "include paths=r"},
        ArgsCase{{"-a", "--no-all"}, ""},
        ArgsCase{{"-a", "--no-al"}, "all refused"},
        ArgsCase{{"--no-verify", "-a"}, "all"},
        ArgsCase{{"--verify", "-a"}, "all"},  // the negation of --no-verify
        ArgsCase{{"--no-ver"}, "refused"},    // --no-verbose or --no-verify
        ArgsCase{{"--no-", "-a"}, "refused"},
        ArgsCase{{"--dry-run", "-a"}, "all"},
        ArgsCase{{"-na"}, "all"},
        ArgsCase{{"--trailer", "x", "--no-trailer"}, "refused"},
        // Contents.
        ArgsCase{{"-o", "path"}, "only paths=path"},
        ArgsCase{{"--only", "path"}, "only paths=path"},
        ArgsCase{{"-i", "path"}, "include paths=path"},
        ArgsCase{{"--include", "--no-include", "path"}, "paths=path"},
        ArgsCase{{"a.txt", "-a"}, "all paths=a.txt"},  // options may follow paths
        ArgsCase{{"-ai", "p", "-", ""}, "all include paths=p|-|"},
        ArgsCase{{"--interactive"}, "interactive"},
        ArgsCase{{"--inter"}, "interactive"},
        ArgsCase{{"-p"}, "interactive"},
        ArgsCase{{"--patch", "--no-patch"}, ""},
        ArgsCase{{"--amend"}, "amend"},
        ArgsCase{{"--am", "-a"}, "all amend"},
        ArgsCase{{"--amend", "--no-amend"}, ""},
        ArgsCase{{"--a"}, "refused"},
        ArgsCase{{"--pathspec-from-file=f"}, "from=f"},
        ArgsCase{{"--pathspec-from-file", "f", "--pathspec-file-nul"}, "from=f nul"},
        ArgsCase{{"--pathspec-from", "-"}, "from=-"},
        ArgsCase{{"--pathspec-from-file=f", "--no-pathspec-from-file"}, ""},
        // The end of options.
        ArgsCase{{"--", "-a"}, "paths=-a"},
        ArgsCase{{"--", "--", "x"}, "paths=--|x"},
        ArgsCase{{"-m", "--", "a.txt", "--", "b"}, "paths=a.txt|b"},
        ArgsCase{{"--end-of-options", "-a", "--"}, "paths=-a|--"},
        ArgsCase{{"-m", "x", "--end-of-options", "--all"}, "paths=--all"},
        // Lines git refuses: reading stops where git's does.
        ArgsCase{{"--all=yes"}, "refused"},
        ArgsCase{{"--include=z"}, "refused"},
        ArgsCase{{"--bogus", "-a"}, "refused"},
        ArgsCase{{"-M", "r"}, "refused"},
        ArgsCase{{"-all"}, "refused"},    // git asks: did you mean --all?
        ArgsCase{{"-amend"}, "refused"},
        ArgsCase{{"-message"}, ""},       // m takes "essage": no typo
        ArgsCase{{"-h"}, "refused"},
        ArgsCase{{"-a", "-h"}, "all refused"},
        ArgsCase{{"a.txt", "-m"}, "paths=a.txt refused"},
        ArgsCase{{"--help"}, "refused"}));

TEST(CommitArgs, RewordOnlyIsTheLastFixupsReword) {
  EXPECT_TRUE(parseCommitArgs({"--fixup=reword:HEAD"}).rewordsOnly());
  EXPECT_TRUE(parseCommitArgs({"--fixup", "reword:HEAD~2"}).rewordsOnly());
  EXPECT_FALSE(parseCommitArgs({"--fixup=amend:HEAD"}).rewordsOnly());
  EXPECT_FALSE(parseCommitArgs({"--fixup=reword:HEAD", "--no-fixup"}).rewordsOnly());
  EXPECT_FALSE(parseCommitArgs({"-m", "--fixup=reword:HEAD"}).rewordsOnly());
}

}  // namespace
}  // namespace qel::flows
