// The check's findings against the flows' own verdicts: the same count as the commit flow
// for each kind of command line, and the same scope decision.
#include "flows/check_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flows/commit.hpp"
#include "flow_fixture.hpp"

namespace qel::flows {
namespace {

using ::testing::IsEmpty;

class CheckReportTest : public FlowTest {
 protected:
  // A limit of 0 makes the commit flow's refusal carry the measured net growth.
  void zeroLimit() { setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 0}}); }
  // Runs the real commit, so an accepted command line moves HEAD and returns an empty string. A
  // failure returns its message and is compared word for word with the report's refusal.
  std::string commitRefusal(const std::vector<std::string>& args) {
    platform::BufferStream out;
    auto status = doCommit(repo.runner(), args, out);
    return status ? std::string() : status.error().message();
  }
};

TEST_F(CheckReportTest, CountsAsTheCommitFlowDoesForEachCommandLine) {
  useServer();
  zeroLimit();
  repo.commit("code.c", "1\n2\n3\n", "code");
  repo.commit("gen/big.c", "g\n", "generated");
  // Once committed, this rule file takes gen/ out of the count, which the third case relies on
  // when it grows gen/big.c.
  repo.commit(".corvan/qelignore", "gen/\n", "rules");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool all;
    std::vector<std::string> commitArgs;
    int64_t net;
  };
  // The order matters: with a limit of 0, nets of 2 and 5 are refused and leave HEAD where it was,
  // while -2 passes and really commits. A case placed after a passing one would be measured
  // against a changed code.c.
  const std::vector<Case> cases = {
      {"staged growth; unstaged change not counted",
       [&] {
         // HEAD has three lines and the index gets five, so the net is 5 - 3 = 2. The eight lines
         // written after the add stay in the work tree and would give 5 if they were counted.
         repo.write("code.c", "1\n2\n3\n4\n5\n");
         repo.git({"add", "code.c"});
         repo.write("code.c", "1\n2\n3\n4\n5\n6\n7\n8\n");
       },
       false,
       {"-m", "x"},
       2},
      {"-a counts the work tree",
       [&] { repo.write("code.c", "1\n2\n3\n4\n5\n6\n7\n8\n"); },
       true,
       {"-a", "-m", "x"},
       5},
      {"rules, pattern and new files leave lines out",
       [&] {
         repo.write("code.c", "1\n");
         repo.write("gen/big.c", "1\n2\n3\n4\n5\n6\n");
         repo.write("notes.md", "a\nb\n");
         repo.write("fresh.c", "a\nb\nc\n");
         repo.git({"add", "-A"});
       },
       false,
       {"-m", "x"},
       -2},
  };
  for (const auto& c : cases) {
    // The reset restores tracked files and the index, and the clean removes untracked files, so
    // each case starts from HEAD alone.
    repo.git({"reset", "-q", "--hard"});
    repo.git({"clean", "-q", "-fd"});
    c.prepare();
    CheckOptions options;
    options.all = c.all;
    // Must come before commitRefusal: once a commit succeeds, the change to be measured is part of
    // HEAD.
    const CheckReport report = gatherCheck(repo.runner(), options);
    ASSERT_EQ(report.commit.state, LineSection::Checked) << c.name << ": " << report.reason;
    EXPECT_EQ(report.commit.report.net, c.net) << c.name;
    const std::string flowRefusal = commitRefusal(c.commitArgs);
    EXPECT_EQ(report.commit.report.refusal, flowRefusal) << c.name;
    EXPECT_EQ(report.status, flowRefusal.empty() ? kCheckPasses : kCheckRefused) << c.name;
    if (!flowRefusal.empty()) repo.git({"reset", "-q"});
  }
}

TEST_F(CheckReportTest, JudgesEachChangedFile) {
  useServer();
  zeroLimit();
  repo.commit("code.c", "1\n", "code");
  repo.commit("CHANGELOG", "1\n", "log");
  repo.write("code.c", "1\n2\n");
  repo.write("CHANGELOG", "1\n2\n");
  repo.write("fresh.c", "x\n");
  repo.git({"add", "-A"});
  const CheckReport report = gatherCheck(repo.runner(), {});
  // Three files are staged, but the new fresh.c gets no entry in the report.
  ASSERT_EQ(report.commit.report.files.size(), 2u);
  for (const auto& file : report.commit.report.files) {
    const auto want = file.path == "CHANGELOG" ? validators::LineVerdict::Excluded : validators::LineVerdict::Counted;
    EXPECT_EQ(file.verdict, want) << file.path;
  }
  // Only the line added to code.c counts; with CHANGELOG's the total would be 2.
  EXPECT_EQ(report.reason, "commit lines exceeds limit total: 1 > 0");
}

TEST_F(CheckReportTest, ScopeAsTheFlowsDecideIt) {
  const CheckReport local = gatherCheck(repo.runner(), {});
  EXPECT_FALSE(local.inScope);
  EXPECT_EQ(local.status, kCheckPasses);
  EXPECT_EQ(local.reason, "the repository has no remote");

  repo.git({"remote", "add", "origin", "https://elsewhere.example/space/demo.git"});
  // useServer is not called here, so the remote exists but matches no configured server. The empty
  // request list below shows that scope is decided without asking the server.
  const CheckReport elsewhere = gatherCheck(repo.runner(), {});
  EXPECT_FALSE(elsewhere.inScope);
  EXPECT_EQ(elsewhere.reason, "remote origin is on no configured server");
  EXPECT_THAT(server().requests(), IsEmpty());
}

TEST_F(CheckReportTest, MergeInProgressSkipsTheCountAsTheFlowDoes) {
  useServer();
  zeroLimit();
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side.c", "1\n", "side");
  repo.git({"checkout", "-q", "main"});
  // This commit makes the branches diverge. Without it git would fast-forward to side, and no
  // merge would be left in progress.
  repo.commit("main.c", "1\n", "main");
  repo.git({"merge", "-q", "--no-commit", "side"});
  const CheckReport report = gatherCheck(repo.runner(), {});
  EXPECT_EQ(report.commit.state, LineSection::InMerge);
  EXPECT_EQ(report.status, kCheckPasses);
}

}  // namespace
}  // namespace qel::flows
