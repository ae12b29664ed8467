// The line-limit checks: counting numstat lines against the limit (pure), and the commit
// and push validators reading real git statistics and the committed ignore rules.
#include "validators/lines.hpp"

#include <gmock/gmock.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ignore/parse.hpp"
#include "support/git_sandbox.hpp"
#include "support/log_capture.hpp"
#include "validators/ignore_rules.hpp"

namespace qel::validators {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

// Runs the pure check without git: the rules text is parsed on the spot, and by default the
// request is alice on main with the commit wording.
base::Status check(const Lines& stats, int64_t limit, std::string_view rules = {},
                   const LineCheckTexts& texts = commitLineTexts(), ignore::Request request = {"alice", "main"}) {
  return checkLineLimit(stats, request, ignore::RuleSet(ignore::ParseContent(rules)), limit, texts);
}

// Flattens a status to one string, "ok" for success, so that a table can hold passes and exact
// refusal texts in the same column.
std::string message(const base::Status& status) { return status ? "ok" : status.error().message(); }

TEST(CheckLineLimit, NetGrowthAgainstTheLimit) {
  struct Case {
    const char* name;
    Lines stats;
    int64_t limit;
    const char* want;
  };
  // The total is added minus deleted over all counted files, refused only when it is greater than
  // the limit. 60-0 and 50-5 give 105 > 100, while 3-3 and 0-4 give -4, which passes a limit of 0.
  // With a limit of -1 even an empty change is refused, since 0 > -1. Counts too big for a signed
  // 64-bit number stop at its maximum, so the same huge count added and deleted nets 0.
  const std::vector<Case> cases = {
      {"deleted at least added passes a zero limit", {"3\t3\ta.c", "0\t4\tb.c"}, 0, "ok"},
      {"one line of growth over zero", {"2\t1\ta.c"}, 0, "commit lines exceeds limit total: 1 > 0"},
      {"net 90 under 100", {"150\t60\ta.c"}, 100, "ok"},
      {"101 over 100", {"101\t0\ta.c"}, 100, "commit lines exceeds limit total: 101 > 100"},
      {"sums over files", {"60\t0\ta.c", "50\t5\tb.c"}, 100, "commit lines exceeds limit total: 105 > 100"},
      {"binary counts nothing", {"-\t-\tlogo.png", "1\t0\ta.c"}, 1, "ok"},
      {"short and empty lines skipped", {"", "900\t0", "1\t0\ta.c"}, 1, "ok"},
      {"built-in pattern", {"500\t0\tREADME.md", "500\t0\tdocs/CHANGELOG", "500\t0\twww/static/x.c"}, 0, "ok"},
      {"negative limit refuses nothing", {""}, -1, "commit lines exceeds limit total: 0 > -1"},
      {"huge counts saturate instead of wrapping",
       {"9223372036854775807\t0\ta.c", "9223372036854775807\t0\tb.c"}, 100,
       "commit lines exceeds limit total: 9223372036854775807 > 100"},
      {"saturated counts on both sides cancel",
       {"99999999999999999999\t0\ta.c", "0\t99999999999999999999\tb.c"}, 0, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(check(c.stats, c.limit)), c.want) << c.name;
}

// A rule file crafted to be slow ends its rules' work early: the later paths count in full
// (the check gets stricter, never laxer) and the user is told once.
TEST(CheckLineLimit, ACraftedRuleFileCountsTheRestInFull) {
  // No path below holds a "Q", so none of these 2000 patterns can match, and their many stars make
  // each failed match costly.
  std::string crafted;
  for (int i = 0; i < 2000; ++i) crafted += "*" + std::to_string(i % 10) + "*" + std::to_string(i) + "*" + std::to_string(i % 7) + "*Q\n";
  // This last rule matches every path below. Were the rules worked through for all of them,
  // nothing would count and the check would pass, so the refusal shows that the work was cut
  // short.
  crafted += "*.c\n";
  Lines stats;
  // Each file adds one line, so eleven files counted in full are enough to pass the limit of 10.
  // The refusal's total is left open in the check below, because it depends on where the work
  // stopped.
  for (int i = 0; i < 3000; ++i) stats.push_back("1\t0\tsrc/m" + std::to_string(i * 7919) + "/f" + std::to_string(i) + ".c");
  testsupport::LogCapture log;
  const std::string refusal = message(check(stats, 10, crafted));
  EXPECT_THAT(refusal, HasSubstr("commit lines exceeds limit total: "));
  EXPECT_THAT(log.text(), HasSubstr("WARN the ignore rules take too much work for this change: "));
  // The first and last occurrence being the same place means the warning was logged exactly once,
  // not once per path.
  EXPECT_EQ(log.text().find("WARN the ignore rules"), log.text().rfind("WARN the ignore rules"));
}

TEST(CheckLineLimit, LogLinesOfTheCommitCheck) {
  testsupport::LogCapture log;
  auto status = check({"5\t1\tsrc/a.c", "9\t0\tdocs.md", "7\t0\tgen/x.lock", "-\t-\tbin.dat"}, 100, "\n*.lock\n");
  EXPECT_TRUE(status);
  EXPECT_THAT(log.text(), HasSubstr("INFO commit line validator check file src/a.c, add: 5 del: 1\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO commit line validator exclude file docs.md\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO commit line validator ignore file gen/x.lock\n"));
  EXPECT_THAT(log.text(), HasSubstr("DEBU ignore by rule '*.lock' at line 2\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO commit line validator check file bin.dat, add: 0 del: 0\n"));
}

TEST(CheckLineLimit, LogLinesOfThePushCheck) {
  testsupport::LogCapture log;
  // Only src/a.c counts, 5-1 = 4 > 3. The per-file lines are expected although the check refuses,
  // and the push wording differs from the commit one: "by pattern" and "line: 1".
  auto status = check({"5\t1\tsrc/a.c", "9\t0\tdocs.md", "7\t0\tgen/x.lock"}, 3, "*.lock", pushLineTexts());
  EXPECT_EQ(message(status), "push lines exceeds limit total: 4 > 3");
  EXPECT_THAT(log.text(), HasSubstr("INFO push line validator check file src/a.c, add: 5 del: 1\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO push line validator exclude file docs.md by pattern\n"));
  EXPECT_THAT(log.text(), HasSubstr("INFO push line validator ignore file gen/x.lock\n"));
  EXPECT_THAT(log.text(), HasSubstr("DEBU ignore by rule '*.lock' at line: 1\n"));
}

// The per-path lines are put together from the text's pieces; what they say must be what
// fmt makes of the same text: braces in a path stay as they are, and a text with doubled
// braces (which fmt prints single) is formatted by fmt itself.
TEST(CheckLineLimit, LogLinesSayWhatTheirTextsSay) {
  // Doubled braces in a text must come out single while braces from the path stay untouched: the
  // count text gives "cnt {src/{a,b}.c} 5 1" for the first file.
  const LineCheckTexts escaped = {"x {}", "ign {{}} {}", "rule {} {}", "cnt {{{}}} {} {}", "ref {} {}"};
  // The two counted files net 4-18 = -14, well under the limit of 100, so the check passes and
  // only the log wording is tested.
  const Lines stats = {"5\t1\tsrc/{a,b}.c", "7\t0\tgen/{}.lock", "12\t30\tx/{{}}"};
  for (const LineCheckTexts& texts : {commitLineTexts(), pushLineTexts(), escaped}) {
    testsupport::LogCapture log;
    EXPECT_TRUE(check(stats, 100, "*.lock", texts));
    const std::vector<std::string> want = {
        fmt::format(fmt::runtime(texts.counted), "src/{a,b}.c", 5, 1),
        fmt::format(fmt::runtime(texts.ignored), "gen/{}.lock"),
        fmt::format(fmt::runtime(texts.counted), "x/{{}}", 12, 30),
    };
    for (const std::string& line : want) EXPECT_THAT(log.text(), HasSubstr("INFO " + line + "\n")) << texts.counted;
  }
}

// Notes every write: the check of many paths writes its log lines with one call, in the
// order of the paths, and formats none at a level that is not shown.
class CountingStream final : public platform::OutputStream {
 public:
  // Keeps one entry per call, so the size of writes is the number of write calls, not of log
  // lines.
  void write(std::string_view data) override { writes.emplace_back(data); }
  std::vector<std::string> writes;
};

TEST(CheckLineLimit, LogLinesAreWrittenOnceInOrder) {
  auto stream = std::make_shared<CountingStream>();
  // The logger is shared with whatever runs after this test, so its level is kept here and put
  // back at the end.
  const log::Level saved = log::logger().level();
  log::logger().setOutput(stream, false);
  // The rule lines are logged at debug level and would not appear at a higher one.
  log::logger().setLevel(log::Level::Debug);
  Lines stats;
  // Every third path, starting with 0, goes to gen/ and is ignored; the other 200 add one line
  // each. That total passes the limit of 1000 here and fails the limit of 10 further down.
  for (int i = 0; i < 300; ++i) stats.push_back("1\t0\t" + std::string(i % 3 ? "src/" : "gen/") + std::to_string(i) + ".c");
  EXPECT_TRUE(check(stats, 1000, "gen/\n"));
  ASSERT_EQ(stream->writes.size(), 1u);
  const std::string& text = stream->writes[0];
  EXPECT_THAT(text, HasSubstr("INFO commit line validator ignore file gen/0.c\n"));
  EXPECT_THAT(text, HasSubstr("DEBU ignore by rule 'gen/' at line 1\n"));
  // Neighbouring paths with different outcomes, ignored then counted, show that the two kinds of
  // line are not grouped but follow the input. 297 and 298 repeat this near the end of the list.
  EXPECT_LT(text.find("file gen/0.c\n"), text.find("file src/1.c,"));
  EXPECT_LT(text.find("file gen/297.c\n"), text.find("file src/298.c,"));

  stream->writes.clear();
  log::logger().setLevel(log::Level::Warn);
  // The refusal travels in the returned status, not in the log, so at warn level a refused check
  // still writes nothing.
  EXPECT_FALSE(check(stats, 10, "gen/\n"));
  EXPECT_TRUE(stream->writes.empty());
  log::logger().setOutput(platform::standardError(), false);
  log::logger().setLevel(saved);
}

TEST(CheckLineLimit, ExcludedFileIsNotAlsoIgnoredAndRulesFollowTheRequest) {
  testsupport::LogCapture log;
  // notes.md fits both the built-in pattern and the rule '*.md'. The built-in exclusion wins, so
  // only one outcome is logged for the file.
  EXPECT_TRUE(check({"9\t0\tnotes.md"}, 0, "*.md"));
  EXPECT_THAT(log.text(), HasSubstr("exclude file notes.md"));
  EXPECT_THAT(log.text(), Not(HasSubstr("ignore file")));

  const std::string rules = "@user:alice big.c\n@branch:release/* gen/\n";
  EXPECT_TRUE(check({"9\t0\tbig.c"}, 0, rules, commitLineTexts(), {"alice", "main"}));
  EXPECT_FALSE(check({"9\t0\tbig.c"}, 0, rules, commitLineTexts(), {"Alice", "main"}));
  EXPECT_TRUE(check({"9\t0\tgen/a.c"}, 0, rules, commitLineTexts(), {"bob", "release/1.0"}));
  EXPECT_FALSE(check({"9\t0\tgen/a.c"}, 0, rules, commitLineTexts(), {"bob", "main"}));
}

// A repository with a committed file of ten lines; the check counts net growth.
class CommitValidator : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.commit("a.c", lines(10), "ten lines");
    repo.commit("b.c", lines(10), "ten more");
  }
  // A longer text starts with the whole of a shorter one, so going from lines(10) to lines(15) is
  // exactly 5 added and 0 deleted, and to lines(8) exactly 2 deleted.
  static std::string lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }
  // The limit under test is the total; 1, 2 and 3 are the add, delete and update limits. A base
  // other than HEAD has to be set before IsValid.
  base::Status validate(CommitContents contents, int64_t limit, const std::string& against = "HEAD") {
    CommitLinesValidator validator(repo.runner(), {"alice", "main"}, std::move(contents), limit, 1, 2, 3);
    if (against != "HEAD") validator.MeasureAgainst(against);
    return validator.IsValid();
  }
  testing::GitSandbox repo;
};

using Source = CommitSource;

TEST_F(CommitValidator, StatisticsFollowTheCommandLine) {
  // The two changes differ in size and place, so the total tells which ones were measured: 5 is
  // the staged a.c, 3 the unstaged b.c, 8 both. A limit of 4 lets only b.c or nothing through.
  repo.write("a.c", lines(15));  // staged: +5
  repo.git({"add", "a.c"});
  repo.write("b.c", lines(13));  // work tree only: +3
  struct Case {
    const char* name;
    CommitContents contents;
    const char* atLimit4;  // outcome with a limit of 4
  };
  const std::vector<Case> cases = {
      {"staged only", {Source::Staged, {}}, "commit lines exceeds limit total: 5 > 4"},
      {"-a: everything tracked", {Source::AllTracked, {}}, "commit lines exceeds limit total: 8 > 4"},
      {"paths alone: HEAD with the named paths", {Source::HeadWithPaths, {"b.c"}}, "ok"},
      {"-o a.c: the work tree's a.c", {Source::HeadWithPaths, {"a.c"}}, "commit lines exceeds limit total: 5 > 4"},
      {"no change recorded (a reword)", {Source::HeadWithPaths, {}}, "ok"},
      {"-i with paths: staged plus named", {Source::StagedWithPaths, {"b.c"}}, "commit lines exceeds limit total: 8 > 4"},
      {"-i without paths: staged", {Source::StagedWithPaths, {}}, "commit lines exceeds limit total: 5 > 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(validate(c.contents, 4)), c.atLimit4) << c.name;
    // The report reads the same statistics and reaches the same verdict.
    CommitLinesValidator validator(repo.runner(), {"alice", "main"}, c.contents, 4, 1, 2, 3);
    // A fresh validator is used, so the report has to gather its own statistics. An empty refusal
    // in it stands for a pass.
    auto report = validator.Report();
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->refusal.empty() ? "ok" : report->refusal, c.atLimit4) << c.name;
    EXPECT_EQ(report->limit, 4) << c.name;
  }
}

// An amend replaces HEAD: whatever HEAD brought stays in the commit and counts, whichever
// paths the command line names.
TEST_F(CommitValidator, AnAmendKeepsWhatHeadBrought) {
  repo.commit("a.c", lines(16), "grow six");
  repo.write("b.c", lines(13));  // work tree only: +3
  // rev-parse ends its output with a line feed; the cut keeps just the 40 hex digits of the commit
  // name.
  const std::string parent = repo.git({"rev-parse", "HEAD^"}).substr(0, 40);
  // Only b.c is named, yet a.c's growth in HEAD counts as well: 6 + 3 = 9. With no paths, or with
  // the index alone, b.c's edit stays out and 6 remains.
  EXPECT_EQ(message(validate({Source::HeadWithPaths, {"b.c"}}, 8, parent)), "commit lines exceeds limit total: 9 > 8");
  EXPECT_EQ(message(validate({Source::HeadWithPaths, {}}, 5, parent)), "commit lines exceeds limit total: 6 > 5");
  EXPECT_EQ(message(validate({Source::Staged, {}}, 5, parent)), "commit lines exceeds limit total: 6 > 5");
  EXPECT_EQ(message(validate({Source::AllTracked, {}}, 8, parent)), "commit lines exceeds limit total: 9 > 8");
  // A total equal to the limit passes.
  EXPECT_TRUE(validate({Source::HeadWithPaths, {"b.c"}}, 9, parent));
}

// Before the first commit there is no HEAD; every file is new and nothing counts.
TEST(CommitValidatorUnborn, NothingCountsBeforeTheFirstCommit) {
  testing::GitSandbox repo;
  // An orphan checkout leaves HEAD naming a branch without commits, so there is nothing to compare
  // with. Each source has to pass here instead of returning a git error.
  repo.git({"checkout", "-q", "--orphan", "fresh"});
  repo.write("README.md", "grown\nmore\n");
  for (Source source : {Source::Staged, Source::AllTracked, Source::StagedWithPaths, Source::HeadWithPaths}) {
    CommitLinesValidator validator(repo.runner(), {}, {source, {"README.md"}}, 0, 0, 0, 0);
    EXPECT_TRUE(validator.IsValid()) << static_cast<int>(source);
  }
}

TEST_F(CommitValidator, NewFilesNeverCountAndLimitsAreCarried) {
  repo.write("new.c", lines(500));
  repo.git({"add", "new.c"});
  // 500 staged lines pass a limit of 0 because the file is not in HEAD; only growth of known files
  // counts.
  EXPECT_TRUE(validate({Source::Staged, {}}, 0));
  CommitLinesValidator validator(repo.runner(), {}, {Source::Staged, {}}, 7, 1, 2, 3);
  EXPECT_EQ(validator.LimitTotal(), 7);
  EXPECT_EQ(validator.LimitAdd(), 1);
  EXPECT_EQ(validator.LimitDel(), 2);
  EXPECT_EQ(validator.LimitUpdate(), 3);
}

TEST_F(CommitValidator, IgnoreRuleCountsOnlyOnceCommitted) {
  // The rules are read from the commit, not from the index or work tree. While the rule file is
  // merely staged, a.c still counts, 20-10 = 10 > 0; once committed, the growth from 20 to 30
  // lines is ignored.
  repo.write(".corvan/qelignore", "a.c\n");
  repo.write("a.c", lines(20));
  repo.git({"add", ".corvan/qelignore", "a.c"});
  EXPECT_EQ(message(validate({Source::Staged, {}}, 0)), "commit lines exceeds limit total: 10 > 0");
  repo.git({"commit", "-q", "-m", "rules and growth"});
  repo.write("a.c", lines(30));
  testsupport::LogCapture log;
  EXPECT_TRUE(validate({Source::AllTracked, {}}, 0));
  EXPECT_THAT(log.text(), HasSubstr("INFO commit line validator ignore file a.c\n"));
  EXPECT_THAT(log.text(), HasSubstr("DEBU ignore by rule 'a.c' at line 1\n"));
}

TEST_F(CommitValidator, GitFailureComesBackUnchanged) {
  // An unknown magic word in a pathspec makes git itself fail, so the error must carry git's exit
  // status rather than a line-limit refusal.
  auto status = validate({Source::HeadWithPaths, {":(bogus)a.c"}}, 0);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().exitCode().has_value());
  EXPECT_EQ(status.error().message(), "exit status " + std::to_string(*status.error().exitCode()));
}

TEST_F(CommitValidator, PushMeasuresBetweenRefs) {
  // The tag marks the base of the push. After it a.c gains 6 lines and b.c loses 2, so the net is
  // 4: within a limit of 4, over a limit of 3.
  repo.git({"tag", "server"});
  repo.commit("a.c", lines(16), "grow six");
  repo.commit("b.c", lines(8), "shrink two");
  PushLinesValidator atFour(repo.runner(), {"alice", "main"}, "server", "HEAD", 4);
  PushLinesValidator atThree(repo.runner(), {"alice", "main"}, "server", "HEAD", 3);
  EXPECT_TRUE(atFour.IsValid());
  EXPECT_EQ(message(atThree.IsValid()), "push lines exceeds limit total: 4 > 3");
  auto report = atThree.Report();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->refusal, "push lines exceeds limit total: 4 > 3");
  EXPECT_EQ(report->added, 6);
  EXPECT_EQ(report->deleted, 2);
  EXPECT_EQ(report->net, 4);
  // The file that shrank is listed too, and a.c comes first.
  ASSERT_EQ(report->files.size(), 2u);
  EXPECT_EQ(report->files[0].path, "a.c");
  EXPECT_EQ(report->files[0].verdict, LineVerdict::Counted);
  // This sandbox has no origin/main, and git exits with 128 for a revision it cannot resolve. The
  // status comes back as an error of its own, not as a pass.
  PushLinesValidator missing(repo.runner(), {}, "origin/main", "HEAD", 3);
  auto failed = missing.IsValid();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().exitCode(), 128);
}

TEST(RunValidators, StopsAtTheFirstRefusal) {
  struct Fixed final : Validator {
    // The counter is the caller's and is shared by the three validators, so it must outlive the
    // list. It shows how many of them were asked.
    Fixed(base::Status s, int& calls) : status(std::move(s)), calls(&calls) {}
    base::Status IsValid() override {
      ++*calls;
      return status;
    }
    base::Status status;
    int* calls;
  };
  int calls = 0;
  ValidatorList list;
  list.push_back(std::make_unique<Fixed>(base::ok(), calls));
  list.push_back(std::make_unique<Fixed>(base::fail("first"), calls));
  list.push_back(std::make_unique<Fixed>(base::fail("second"), calls));
  EXPECT_EQ(message(RunValidators(list)), "first");
  // The passing validator and the first refusal ran; "second" was never asked.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(RunValidators({}));
}

TEST(LoadIgnoreRules, BadLinesWarnAndTheRestApply) {
  testing::GitSandbox repo;
  repo.commit(".corvan/qelignore", "# rules\n\na b\n@who:x\n*.lock\n", "rules");
  testsupport::LogCapture log;
  auto rules = LoadIgnoreRules(repo.runner());
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].Pattern, "*.lock");
  EXPECT_EQ(rules[0].Line, 5);
  EXPECT_THAT(log.text(), HasSubstr("WARN invalid rule: 'a b' on line 3, reason: only one pattern in line\n"));
  EXPECT_THAT(log.text(), HasSubstr("WARN invalid rule: '@who:x' on line 4, reason: unsupport type: 'who'\n"));
}

}  // namespace
}  // namespace qel::validators
