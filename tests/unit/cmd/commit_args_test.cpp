#include "cmd/commit_args.hpp"

#include <gtest/gtest.h>

namespace qel::cmd {
namespace {

struct ArgsCase {
  std::vector<std::string> args;
  bool autoStageAll;
  bool includeMode;
  std::vector<std::string> pathspec;
};

class CommitArgsTable : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommitArgsTable, Scans) {
  const ArgsCase& c = GetParam();
  CommitArgs got = parseCommitArgs(c.args);
  EXPECT_EQ(got.autoStageAll, c.autoStageAll);
  EXPECT_EQ(got.includeMode, c.includeMode);
  EXPECT_EQ(got.pathspec, c.pathspec);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitArgsTable,
    ::testing::Values(
        ArgsCase{{}, false, false, {}},
        ArgsCase{{"-m", "fix", "a.txt"}, false, false, {"a.txt"}},
        ArgsCase{{"-am", "msg"}, true, false, {}},
        ArgsCase{{"-ma"}, false, false, {}},                         // "a" is the message text
        ArgsCase{{"-cm", "x.txt"}, false, false, {"x.txt"}},         // c takes the attached "m"
        ArgsCase{{"--message=x", "y.txt"}, false, false, {"y.txt"}},
        ArgsCase{{"--message", "x", "y.txt"}, false, false, {"y.txt"}},
        ArgsCase{{"--all=yes"}, true, false, {}},
        ArgsCase{{"--include=z"}, false, true, {}},
        ArgsCase{{"--", "-a"}, false, false, {"-a"}},
        ArgsCase{{"-m", "--", "a.txt"}, false, false, {"a.txt"}},   // "--" is the message
        ArgsCase{{"-m", "--", "a.txt", "--", "b"}, false, false, {"a.txt", "b"}},
        ArgsCase{{"-S", "a.c"}, false, false, {}},
        ArgsCase{{"--gpg-sign", "a.c"}, false, false, {}},
        ArgsCase{{"--amend", "x.txt"}, false, false, {"x.txt"}},
        ArgsCase{{"-v", "x.txt"}, false, false, {"x.txt"}},
        ArgsCase{{"a.txt", "-m"}, false, false, {"a.txt"}},         // value-taking option last
        ArgsCase{{"-ai", "p", "-", ""}, true, true, {"p", "-", ""}},
        ArgsCase{{"-i", "--all", "q"}, true, true, {"q"}},
        ArgsCase{{"--al", "--incl", "r"}, false, false, {"r"}},     // abbreviations set nothing
        ArgsCase{{"--unknown", "r"}, false, false, {"r"}},          // unknown long options take no value
        ArgsCase{{"-Fa", "r"}, false, false, {"r"}},                // F takes the attached "a"
        ArgsCase{{"-vF", "msgfile", "r"}, false, false, {"r"}},
        ArgsCase{{"-M", "r"}, false, false, {"r"}},                 // letters are case-sensitive
        ArgsCase{{"--", "--", "x"}, false, false, {"--", "x"}}));

// An amend is measured against HEAD's parent, so no spelling git accepts may hide it.
TEST(CommitArgs, FindsTheAmendInEverySpellingGitAccepts) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--amend"}, true},
      {{"--am", "-a"}, true},
      {{"--amen"}, true},
      {{"--amend", "--no-amend"}, false},
      {{"-m", "--amend"}, false},  // the message text
      {{"--", "--amend"}, false},  // a path
      {{"--a"}, false},            // ambiguous for git
      {{"-a", "-m", "x"}, false},
  };
  for (const auto& [args, amend] : cases) {
    EXPECT_EQ(parseCommitArgs(args).amend, amend) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace qel::cmd
