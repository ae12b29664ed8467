// The line-statistics queries, the ignore-file read and the push-side ref queries against
// real git in a scratch repository.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git/runner.hpp"
#include "meta/build_info.hpp"
#include "support/git_sandbox.hpp"
#include "support/log_capture.hpp"

namespace qel::git {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

// The arguments of the git runs the log recorded, each as one text after the program.
std::vector<std::string> gitRuns(const std::string& log) {
  std::vector<std::string> runs;
  const std::string marker = "Running command: ";
  for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    // On a last line without a line feed, end is npos and substr stops at the end of the log, so
    // the run is still read whole.
    size_t end = log.find('\n', at);
    std::string line = log.substr(at + marker.size(), end - at - marker.size());
    // The program ends at the first blank: "git diff HEAD" becomes "diff HEAD", which leaves the
    // result independent of where git is installed.
    size_t blank = line.find(' ');
    runs.push_back(blank == std::string::npos ? "" : line.substr(blank + 1));
  }
  return runs;
}

class LineStats : public ::testing::Test {
 protected:
  // The tests change a.c, delete gone.c and rewrite bin.dat, so all three must be in HEAD first.
  void SetUp() override {
    repo.commit("a.c", "1\n2\n3\n", "a");
    repo.commit("gone.c", "x\n", "gone");
    // The NUL makes git treat the file as binary. It would also end the literal at once, hence the
    // explicit length.
    repo.commit("bin.dat", std::string("\0\1\2", 3), "binary");
  }
  testing::GitSandbox repo;
};

// Empty output still splits into one empty line, so a list of size one does not by itself mean a
// changed file.
TEST_F(LineStats, NothingStagedGivesOneEmptyLine) {
  auto lines = repo.runner().GetCommitLinesFromCached();
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(*lines, Lines{""});
}

TEST_F(LineStats, CachedLeavesOutAddedAndDeletedFiles) {
  // Against the committed 1, 2, 3 this replaces one line and appends another: two added, one
  // deleted. The binary file gets dashes in place of counts, so a reader of these lines can't
  // expect numbers in each.
  repo.write("a.c", "1\nb\n3\n4\n");
  repo.write("bin.dat", std::string("\0\3", 2));
  repo.write("new.c", "n\n");
  repo.git({"add", "a.c", "bin.dat", "new.c"});
  repo.git({"rm", "-q", "gone.c"});
  auto lines = repo.runner().GetCommitLinesFromCached();
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(*lines, (Lines{"2\t1\ta.c", "-\t-\tbin.dat"}));
}

TEST_F(LineStats, AgainstHeadCoversWorkTreeAndPassesPathsAfterSeparator) {
  // Nothing is staged here, so these counts can only come from comparing HEAD with the work tree.
  repo.write("a.c", "1\n");
  repo.write("README.md", "hello\nmore\n");
  testsupport::LogCapture log;
  auto all = repo.runner().GetCommitLinesAgainstHead({});
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(*all, (Lines{"1\t0\tREADME.md", "0\t2\ta.c"}));
  auto named = repo.runner().GetCommitLinesAgainstHead({"a.c"});
  ASSERT_TRUE(named) << named.error().message();
  EXPECT_EQ(*named, Lines{"0\t2\ta.c"});
  // The exact list also shows that each call costs one git run. The "--" keeps a path from being
  // taken for a revision or an option, and is left out when no path is given.
  EXPECT_THAT(gitRuns(log.text()), ElementsAre("diff HEAD --numstat -z --diff-filter=ad",
                                               "diff HEAD --numstat -z --diff-filter=ad -- a.c"));
}

// A named path is counted from HEAD to the work tree, and the other files from what is staged. The
// index holds four lines of a.c and the work tree six, against three in HEAD, so naming it gives 3
// added and leaving it out gives 1. Named files come first, and a.c is not listed a second time
// for its staged change.
TEST_F(LineStats, IncludeMergedPrefersTheNamedPaths) {
  repo.write("a.c", "1\n2\n3\n4\n");
  repo.git({"add", "a.c"});
  repo.write("a.c", "1\n2\n3\n4\n5\n6\n");
  repo.write("README.md", "changed\n");
  repo.git({"add", "README.md"});
  auto lines = repo.runner().GetCommitLinesIncludeMerged({"a.c"});
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(*lines, (Lines{"3\t0\ta.c", "1\t1\tREADME.md"}));
  // Without paths the staged lines stand alone.
  auto staged = repo.runner().GetCommitLinesIncludeMerged({});
  ASSERT_TRUE(staged);
  EXPECT_EQ(*staged, (Lines{"1\t1\tREADME.md", "1\t0\ta.c"}));
}

TEST_F(LineStats, BetweenRefsAndGitFailure) {
  repo.git({"tag", "before"});
  repo.commit("a.c", "1\n", "shrink");
  auto lines = repo.runner().GetCommitLinesBetweenRefs("before", "HEAD");
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(*lines, Lines{"0\t2\ta.c"});

  // No such ref exists, so git exits with 128. The error holds that code and a message made from
  // the exit status alone, without git's own words.
  auto failed = repo.runner().GetCommitLinesBetweenRefs("origin/none", "HEAD");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().exitCode(), 128);
  EXPECT_EQ(failed.error().message(), "exit status 128");
}

// The rules go through three states: absent, staged only, and committed with a later edit in the
// work tree. Only the committed text is returned, without its final line feed. A missing file is
// no failure: it gives empty rules and a debug line.
TEST(IgnoreContent, ReadFromHeadOnly) {
  testing::GitSandbox repo;
  {
    testsupport::LogCapture log;
    EXPECT_EQ(repo.runner().GetIgnoreContent(), "");
    EXPECT_THAT(log.text(), HasSubstr("DEBU file '.corvan/qelignore' not found, skip with empty rules"));
  }
  repo.write(".corvan/qelignore", "*.lock\n");
  repo.git({"add", ".corvan/qelignore"});
  EXPECT_EQ(repo.runner().GetIgnoreContent(), "") << "a staged copy is not read";
  repo.git({"commit", "-q", "-m", "rules"});
  repo.write(".corvan/qelignore", "edited\n");
  EXPECT_EQ(repo.runner().GetIgnoreContent(), "*.lock");
}

// A repository without commits has a HEAD that points to nothing yet. That must end as a missing
// file does, with empty rules.
TEST(IgnoreContent, NoCommitYet) {
  testing::GitSandbox repo;
  const std::string empty = repo.path("empty");
  repo.git({"init", "-q", empty}, repo.path(""));
  // The runner is given no directory, so the process's own one decides which repository is asked.
  std::filesystem::current_path(empty);
  testsupport::LogCapture log;
  EXPECT_EQ(repo.runner().GetIgnoreContent(), "");
  EXPECT_THAT(log.text(), HasSubstr("not found, skip with empty rules"));
}

// The prefix must match up to and including its slash: "refs/tagsx/a" is unknown, yet "refs/tags/"
// counts as a tag although no name follows. A full name is judged by its form alone, so these refs
// need not exist.
TEST(RefType, FullNamesAreReadWithoutGit) {
  testing::GitSandbox repo;
  const std::vector<std::pair<std::string, RefType>> cases = {
      {"refs/tags/v1", RefTypeTag},     {"refs/heads/main", RefTypeBranch}, {"refs/for/main", RefTypeReview},
      {"refs/tags/", RefTypeTag},       {"refs/main", RefTypeUnknown},      {"refs/remotes/origin/x", RefTypeUnknown},
      {"refs/", RefTypeUnknown},        {"refs/tagsx/a", RefTypeUnknown},
  };
  testsupport::LogCapture log;
  for (const auto& [ref, want] : cases) EXPECT_EQ(repo.runner().GetRefType(ref), want) << ref;
  EXPECT_THAT(gitRuns(log.text()), ::testing::IsEmpty());
}

// A short name is looked up in the repository, as a branch before a tag. "both" exists as each and
// is therefore a branch, while "t1" is found only on the second try.
TEST(RefType, ShortNamesAskGitBranchFirst) {
  testing::GitSandbox repo;
  repo.git({"tag", "t1"});
  repo.git({"branch", "both"});
  repo.git({"tag", "both"});
  const std::string head = repo.git({"rev-parse", "HEAD"});
  EXPECT_EQ(repo.runner().GetRefType("t1"), RefTypeTag);
  EXPECT_EQ(repo.out(), "") << "the found ref's id stays with the tool";
  EXPECT_EQ(repo.runner().GetRefType("main"), RefTypeBranch);
  EXPECT_EQ(repo.runner().GetRefType("both"), RefTypeBranch);
  EXPECT_EQ(repo.runner().GetRefType("nothing"), RefTypeUnknown);
  EXPECT_EQ(repo.runner().GetRefType("origin"), RefTypeUnknown);
}

TEST(RemoteBranch, ListsTheRemoteHeadsWithTheToolsHelper) {
  testing::GitSandbox repo;
  const std::string bare = repo.path("server.git");
  repo.git({"init", "-q", "--bare", bare}, repo.path(""));
  repo.git({"remote", "add", "origin", bare});
  repo.git({"push", "-q", "origin", "main"});
  // A second head that ends in "/main" and begins with "feature/" shows that whole names are
  // compared: "feature" alone is only part of one and must give false.
  repo.git({"push", "-q", "origin", "main:refs/heads/feature/main"});

  testsupport::LogCapture log;
  EXPECT_EQ(repo.runner().HasRemoteBranch("origin", "main"), true);
  EXPECT_EQ(repo.runner().HasRemoteBranch("origin", "feature/main"), true);
  EXPECT_EQ(repo.runner().HasRemoteBranch("origin", "feature"), false);
  // The empty credential.helper clears the helpers set in the configuration files, which leaves
  // the tool's own as the only one git asks. No branch is passed to ls-remote, so all heads are
  // listed and the name is picked out afterwards.
  EXPECT_THAT(gitRuns(log.text()).front(),
              ::testing::StrEq(std::string("-c credential.helper= -c credential.helper=qel -c http.userAgent=qel/") +
                               meta::Release + " ls-remote --heads origin"));
}

// An unreachable remote must be an error and not false, which would mean that the branch is
// absent. Unlike the line counts, this query puts git's own words before the exit status.
TEST(RemoteBranch, FailureCarriesGitsMessage) {
  testing::GitSandbox repo;
  auto result = repo.runner().HasRemoteBranch("nowhere", "main");
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(), HasSubstr("'nowhere' does not appear to be a git repository"));
  EXPECT_THAT(result.error().message(), ::testing::EndsWith(": exit status 128"));
  EXPECT_EQ(result.error().exitCode(), 128);
}

}  // namespace
}  // namespace qel::git
