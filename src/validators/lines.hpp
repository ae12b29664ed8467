// The line-limit checks of a commit and of a push: git's line statistics, less the files
// the built-in pattern and the repository's ignore rules leave out, against the server's
// limit on net growth.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/numstat.hpp"
#include "git/runner.hpp"
#include "ignore/match.hpp"
#include "ignore/rule.hpp"
#include "validators/validator.hpp"

namespace qel::validators {

// How one statistics record was judged: counted toward the limit, or left out by the
// built-in pattern or by an ignore rule.
enum class LineVerdict { Counted, Excluded, Ignored };

// A line-limit check's findings, for showing rather than enforcing.
struct ReportedFile {
  std::string path;
  int64_t added = 0;
  int64_t deleted = 0;
  LineVerdict verdict = LineVerdict::Counted;
  std::string rule;      // the covering rule's line, for Ignored
  int64_t ruleLine = 0;  // its number in the rule file
};
struct LineReport {
  std::vector<ReportedFile> files;
  int64_t added = 0;  // of the counted files
  int64_t deleted = 0;
  int64_t net = 0;  // added minus deleted: what the limit is compared with
  int64_t limit = 0;
  std::string refusal;  // empty when the check passes
};

// Where the content a commit records comes from, as its command line chose: the staged
// content as it is; every tracked file as the work tree has it (-a); the staged content
// with the named paths taken from the work tree (-i); HEAD's tree with the named paths
// taken from the work tree (paths without -i, -o, and with no paths at all a commit that
// changes only its message).
enum class CommitSource { Staged, AllTracked, StagedWithPaths, HeadWithPaths };

struct CommitContents {
  CommitSource source = CommitSource::Staged;
  std::vector<std::string> paths;  // the pathspec, for the two sources that name paths
};

// All that a commit's line check asks of git: the statistics of what the commit records
// and the ignore rules. None of it depends on the server's answer.
struct CommitMeasure {
  std::vector<std::string> statistics;
  std::vector<ignore::Rule> rules;
};

class CommitLinesValidator final : public Validator {
 public:
  // limitAdd, limitDel and limitUpdate are carried for the server's sake, not compared.
  CommitLinesValidator(const git::Runner& gitRunner, ignore::Request request, CommitContents contents,
                       int64_t limitTotal, int64_t limitAdd, int64_t limitDel, int64_t limitUpdate);

  base::Status IsValid() override;
  // What IsValid asks of git, without judging it: asked while the server answers, it
  // leaves only the judgement for after the answer.
  base::Result<CommitMeasure> Measure() const;
  // Judges the measure given instead of asking git again.
  void UseMeasure(CommitMeasure measure) { measured = std::move(measure); }
  // What IsValid judges, file by file, without logging: the same statistics, exclusions
  // and rules.
  base::Result<LineReport> Report() const;
  // The commit the new one will follow, when it is not HEAD (an amend replaces HEAD).
  void MeasureAgainst(std::string commit) { againstCommit = std::move(commit); }

  // The limits as the server gave them.
  int64_t LimitTotal() const { return limitTotal; }
  int64_t LimitAdd() const { return limitAdd; }
  int64_t LimitDel() const { return limitDel; }
  int64_t LimitUpdate() const { return limitUpdate; }

 private:
  // The statistics of what git would commit, chosen by the commit command line.
  base::Result<std::vector<std::string>> statistics() const;
  base::Result<std::vector<std::string>> sourceStatistics() const;
  base::Result<std::vector<std::string>> headWithPathsStatistics() const;

  const git::Runner* gitRunner;
  ignore::Request request;
  CommitContents contents;
  std::string againstCommit = "HEAD";
  std::optional<CommitMeasure> measured;
  int64_t limitTotal;
  int64_t limitAdd;
  int64_t limitDel;
  int64_t limitUpdate;
};

class PushLinesValidator final : public Validator {
 public:
  PushLinesValidator(const git::Runner& gitRunner, ignore::Request request, std::string previousRef,
                     std::string diffRef, int64_t limitTotal);

  base::Status IsValid() override;
  // What IsValid judges, file by file, without logging.
  base::Result<LineReport> Report() const;

 private:
  const git::Runner* gitRunner;
  ignore::Request request;
  std::string previousRef;
  std::string diffRef;
  int64_t limitTotal;
};

// The log lines and the refusal of one kind of check, as fmt format strings.
struct LineCheckTexts {
  std::string_view excluded;  // path
  std::string_view ignored;   // path
  std::string_view rule;      // rule's line, its number
  std::string_view counted;   // path, added, deleted
  std::string_view refusal;   // measured net growth, limit
};
const LineCheckTexts& commitLineTexts();
const LineCheckTexts& pushLineTexts();

// One record as judged; the views live as long as the statistics and the rules.
struct JudgedLine {
  std::string_view path;
  int64_t added = 0;
  int64_t deleted = 0;
  LineVerdict verdict = LineVerdict::Counted;
  const ignore::Rule* rule = nullptr;  // the covering rule, for Ignored
};

// Judges each record in order, hands it to visit and returns the sums of the counted ones.
git::LineTotals judgeLines(const std::vector<std::string>& statistics, const ignore::Request& request,
                           const ignore::RuleSet& rules, const std::function<void(const JudgedLine&)>& visit);

// The refusal for a measured net growth over the limit, or nothing.
base::Status lineLimitVerdict(int64_t measured, int64_t limitTotal, const LineCheckTexts& texts);

// Counts the statistics lines that neither the built-in pattern nor a rule leaves out and
// refuses when their net growth (added minus deleted) exceeds the limit.
base::Status checkLineLimit(const std::vector<std::string>& statistics, const ignore::Request& request,
                            const ignore::RuleSet& rules, int64_t limitTotal, const LineCheckTexts& texts);

}  // namespace qel::validators
