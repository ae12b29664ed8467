/*
 * Measures the lines a commit or push changes and holds the total against a limit. Each validator
 * gets numstat lines from git and the ignore rules, and judgeLines() sorts every parsed line into
 * excluded, ignored or counted. Its two callers differ only in the visitor they pass:
 * checkLineLimit() logs each path, while reportLines() collects them into a LineReport. Both end
 * in lineLimitVerdict(), so a check and a report on the same input agree.
 */
#include "validators/lines.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "git/numstat.hpp"
#include "log/log.hpp"
#include "validators/exclusion.hpp"
#include "validators/ignore_rules.hpp"

namespace qel::validators {

const LineCheckTexts& commitLineTexts() {
  // Built on first use and kept to the end of the process, so the returned reference stays valid.
  // The texts are set by position: their order must match the fields of LineCheckTexts, and their
  // placeholders the values checkLineLimit() passes.
  static const LineCheckTexts texts = {
      "commit line validator exclude file {}",
      "commit line validator ignore file {}",
      "ignore by rule '{}' at line {}",
      "commit line validator check file {}, add: {} del: {}",
      "commit lines exceeds limit total: {} > {}",
  };
  return texts;
}

const LineCheckTexts& pushLineTexts() {
  static const LineCheckTexts texts = {
      "push line validator exclude file {} by pattern",
      "push line validator ignore file {}",
      "ignore by rule '{}' at line: {}",
      "push line validator check file {}, add: {} del: {}",
      "push lines exceeds limit total: {} > {}",
  };
  return texts;
}

git::LineTotals judgeLines(const std::vector<std::string>& statistics, const ignore::Request& request,
                           const ignore::RuleSet& rules, const std::function<void(const JudgedLine&)>& visit) {
  git::LineTotals totals;
  // Paths the rules were not tried on, because a crafted rule file used up the check's work.
  size_t countedInFull = 0;
  for (const std::string& text : statistics) {
    auto line = git::parseNumstatLine(text);
    // A text that does not parse as numstat is passed over: it is neither counted nor shown to the
    // visitor.
    if (!line) continue;
    JudgedLine judged;
    judged.path = line->path;
    judged.added = line->added;
    judged.deleted = line->deleted;
    // The built-in pattern goes first, so a path it excludes costs the rules no work and is
    // reported as excluded even if a rule would match it too.
    if (isExcludedByPattern(line->path)) {
      judged.verdict = LineVerdict::Excluded;
    } else if ((judged.rule = rules.Find(line->path, request)) != nullptr) {
      judged.verdict = LineVerdict::Ignored;
    } else {
      // Find() gave null, either because no rule matched or because the rules had used up their
      // work. The path counts in both cases; exhausted() only decides whether it is named in the
      // warning's number.
      if (rules.exhausted()) ++countedInFull;
      totals.add(*line);
    }
    // The judged line lives for this turn of the loop only, so a visitor must copy whatever it
    // wants to keep.
    visit(judged);
  }
  if (countedInFull > 0) {
    log::warnf("the ignore rules take too much work for this change: {} paths were counted without them; "
               "rules with many '*', '**' or braces cost the most",
               countedInFull);
  }
  return totals;
}

base::Status lineLimitVerdict(int64_t measured, int64_t limitTotal, const LineCheckTexts& texts) {
  // The limit itself is still allowed: with a limit of 500, a total of 500 passes and 501 is
  // refused.
  if (limitTotal >= measured) return base::ok();
  // The refusal text is chosen at run time, so fmt cannot check it while compiling. It must take
  // the measured total first and the limit second.
  return base::fail(fmt::format(fmt::runtime(texts.refusal), measured, limitTotal));
}

namespace {

// A log text whose fields are all "{}", split at them once. A large change logs a line for
// each of its paths, and fmt read the whole text again for every one of them (a tenth of
// the check's own time); the pieces and fields are put together instead. A text with any
// other brace, or with fields that do not match the values, is left to fmt.
class FieldText {
 public:
  // Text and pieces are views, so the text must outlive this object. "file {}, add: {} del: {}"
  // gives the pieces "file ", ", add: ", " del: " and an empty last one: always one piece more
  // than there are fields.
  explicit FieldText(std::string_view text) : text_(text) {
    size_t from = 0;
    for (size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", from)) {
      pieces_.push_back(text.substr(from, at - from));
      from = at + 2;
    }
    pieces_.push_back(text.substr(from));
    // A brace left in a piece means an escape or a format option that only fmt can read. "{{}}" is
    // cut into "{" and "}", so it is not plain.
    plain_ = std::none_of(pieces_.begin(), pieces_.end(),
                          [](std::string_view piece) { return piece.find_first_of("{}") != std::string_view::npos; });
  }

  template <class... A>
  void add(log::Batch& batch, log::Level level, const A&... fields) {
    if (!batch.shows(level)) return;
    if (!plain_ || pieces_.size() != sizeof...(A) + 1) {
      batch.add(level, text_, fields...);
      return;
    }
    // Clearing keeps the string's capacity, so later lines seldom allocate. Pieces and fields then
    // alternate from left to right, and the last piece closes the line.
    line_.clear();
    size_t piece = 0;
    ((line_.append(pieces_[piece++]), append(fields)), ...);
    line_.append(pieces_[piece]);
    // The finished line goes in as a value, not as the format, because a path may itself contain
    // braces.
    batch.add(level, "{}", line_);
  }

 private:
  void append(std::string_view field) { line_.append(field); }
  void append(int64_t field) { line_.append(fmt::format_int(field).c_str()); }
  // Takes the field types the two overloads above do not match exactly; a std::string lands here
  // too, with the same text as a result.
  template <class T>
  void append(const T& field) {
    fmt::format_to(std::back_inserter(line_), "{}", field);
  }

  std::string_view text_;
  std::vector<std::string_view> pieces_;
  bool plain_ = false;
  std::string line_;
};

}  // namespace

base::Status checkLineLimit(const std::vector<std::string>& statistics, const ignore::Request& request,
                            const ignore::RuleSet& rules, int64_t limitTotal, const LineCheckTexts& texts) {
  // A large push logs a line for each of many thousands of paths: they are gathered and
  // written once, before the verdict, and nothing is formatted that is not shown.
  log::Batch lines;
  FieldText ignored(texts.ignored), counted(texts.counted);
  // The verdict is only taken after the whole list is judged, so the log covers every path even
  // when the limit is passed early on.
  const git::LineTotals totals = judgeLines(statistics, request, rules, [&](const JudgedLine& line) {
    switch (line.verdict) {
      case LineVerdict::Excluded:
        lines.add(log::Level::Info, texts.excluded, line.path);
        break;
      case LineVerdict::Ignored:
        ignored.add(lines, log::Level::Info, line.path);
        // An ignored line has a rule, since judgeLines() gives that verdict only when Find()
        // returned one.
        lines.add(log::Level::Debug, texts.rule, line.rule->content, line.rule->Line);
        break;
      case LineVerdict::Counted:
        counted.add(lines, log::Level::Info, line.path, line.added, line.deleted);
        break;
    }
  });
  lines.flush();
  return lineLimitVerdict(totals.net(), limitTotal, texts);
}

namespace {

LineReport reportLines(const std::vector<std::string>& statistics, const ignore::Request& request,
                       const ignore::RuleSet& rules, int64_t limitTotal, const LineCheckTexts& texts) {
  LineReport report;
  const git::LineTotals totals = judgeLines(statistics, request, rules, [&](const JudgedLine& line) {
    ReportedFile file;
    // The path and the rule's text are copied because the report is returned after the caller's
    // statistics and rules are gone.
    file.path = std::string(line.path);
    file.added = line.added;
    file.deleted = line.deleted;
    file.verdict = line.verdict;
    if (line.rule != nullptr) {
      file.rule = line.rule->content;
      file.ruleLine = line.rule->Line;
    }
    report.files.push_back(std::move(file));
  });
  report.added = totals.added();
  report.deleted = totals.deleted();
  report.net = totals.net();
  report.limit = limitTotal;
  // Only the message is kept, so a refusal left unset means the change is within the limit.
  if (auto verdict = lineLimitVerdict(report.net, limitTotal, texts); !verdict) report.refusal = verdict.error().message();
  return report;
}

}  // namespace

// The runner is kept as a pointer and must outlive the validator; the request and contents are
// moved in.
CommitLinesValidator::CommitLinesValidator(const git::Runner& gitRunner, ignore::Request request,
                                           CommitContents contents, int64_t limitTotal, int64_t limitAdd,
                                           int64_t limitDel, int64_t limitUpdate)
    : gitRunner(&gitRunner),
      request(std::move(request)),
      contents(std::move(contents)),
      limitTotal(limitTotal),
      limitAdd(limitAdd),
      limitDel(limitDel),
      limitUpdate(limitUpdate) {}

base::Result<std::vector<std::string>> CommitLinesValidator::headWithPathsStatistics() const {
  // HEAD's own changes stay in the commit when it replaces HEAD (an amend); otherwise
  // HEAD is what the commit is measured against and brings nothing.
  std::vector<std::string> head;
  if (againstCommit != "HEAD") {
    TRY_ASSIGN(head, gitRunner->GetCommitLinesBetweenRefs(againstCommit, "HEAD"));
  }
  // Without named paths an amend is measured by HEAD's own changes alone, and any other commit by
  // nothing.
  if (contents.paths.empty()) return head;
  TRY_ASSIGN(std::vector<std::string> named, gitRunner->GetCommitLinesAgainstHead(contents.paths, againstCommit));
  if (head.empty()) return named;
  // Both lists start from againstCommit, so a path in both must count once, with the named
  // figures. If HEAD added 10 lines to a file and the work tree 5 more, the lists say 10 and 15,
  // and 15 is right. The argument order matters.
  return git::mergeNumstatPreferLatter(head, named);
}

base::Result<std::vector<std::string>> CommitLinesValidator::sourceStatistics() const {
  switch (contents.source) {
    case CommitSource::Staged:
      return gitRunner->GetCommitLinesFromCached(againstCommit);
    case CommitSource::AllTracked:
      // The empty list names no paths, so the comparison is not narrowed to some of them.
      return gitRunner->GetCommitLinesAgainstHead({}, againstCommit);
    case CommitSource::StagedWithPaths:
      return gitRunner->GetCommitLinesIncludeMerged(contents.paths, againstCommit);
    case CommitSource::HeadWithPaths:
      return headWithPathsStatistics();
  }
  // Reached only by a value outside the enumerators, which is measured like a staged commit.
  return gitRunner->GetCommitLinesFromCached(againstCommit);
}

base::Result<std::vector<std::string>> CommitLinesValidator::statistics() const {
  // The failure is looked into only afterwards, so the extra rev-parse is not run when git
  // answered. If HEAD does exist, the first error is returned as it is.
  base::Result<std::vector<std::string>> lines = sourceStatistics();
  // Before the first commit there is no HEAD to compare the work tree with, and nothing to
  // count either: every file the commit records is a new one.
  if (!lines && againstCommit == "HEAD" && !gitRunner->Check("rev-parse", {"-q", "--verify", "HEAD"})) {
    return std::vector<std::string>{};
  }
  return lines;
}

base::Result<CommitMeasure> CommitLinesValidator::Measure() const {
  TRY_ASSIGN(std::vector<std::string> lines, statistics());
  return CommitMeasure{std::move(lines), LoadIgnoreRules(*gitRunner)};
}

base::Status CommitLinesValidator::IsValid() {
  // A measure already in place is used as it stands; otherwise git is asked now, and its failure
  // becomes the check's result.
  if (!measured) {
    TRY_ASSIGN(measured, Measure());
  }
  const ignore::RuleSet rules(std::move(measured->rules));
  return checkLineLimit(measured->statistics, request, rules, limitTotal, commitLineTexts());
}

base::Result<LineReport> CommitLinesValidator::Report() const {
  TRY_ASSIGN(std::vector<std::string> lines, statistics());
  const ignore::RuleSet rules(LoadIgnoreRules(*gitRunner));
  return reportLines(lines, request, rules, limitTotal, commitLineTexts());
}

PushLinesValidator::PushLinesValidator(const git::Runner& gitRunner, ignore::Request request, std::string previousRef,
                                       std::string diffRef, int64_t limitTotal)
    : gitRunner(&gitRunner),
      request(std::move(request)),
      previousRef(std::move(previousRef)),
      diffRef(std::move(diffRef)),
      limitTotal(limitTotal) {}

base::Status PushLinesValidator::IsValid() {
  // Here both ends are given refs, so the work tree and the index play no part in the count.
  TRY_ASSIGN(std::vector<std::string> lines, gitRunner->GetCommitLinesBetweenRefs(previousRef, diffRef));
  const ignore::RuleSet rules(LoadIgnoreRules(*gitRunner));
  return checkLineLimit(lines, request, rules, limitTotal, pushLineTexts());
}

base::Result<LineReport> PushLinesValidator::Report() const {
  TRY_ASSIGN(std::vector<std::string> lines, gitRunner->GetCommitLinesBetweenRefs(previousRef, diffRef));
  // The same statistics and rules as in IsValid(), but a broken limit comes back inside the
  // report; an error here means git could not give the lines.
  const ignore::RuleSet rules(LoadIgnoreRules(*gitRunner));
  return reportLines(lines, request, rules, limitTotal, pushLineTexts());
}

}  // namespace qel::validators
