#include "validators/lines.hpp"

#include <fmt/format.h>

#include "git/numstat.hpp"
#include "log/log.hpp"
#include "validators/exclusion.hpp"
#include "validators/ignore_rules.hpp"

namespace qel::validators {

const LineCheckTexts& commitLineTexts() {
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

base::Status checkLineLimit(const std::vector<std::string>& statistics, const ignore::Request& request,
                            const ignore::RuleSet& rules, int64_t limitTotal, const LineCheckTexts& texts) {
  git::LineTotals totals;
  // Paths the rules were not tried on, because a crafted rule file used up the check's work.
  size_t countedInFull = 0;
  // A large push logs a line for each of many thousands of paths: they are gathered and
  // written once, before the verdict, and nothing is formatted that is not shown.
  log::Batch lines;
  for (const std::string& text : statistics) {
    auto line = git::parseNumstatLine(text);
    if (!line) continue;
    if (isExcludedByPattern(line->path)) {
      lines.add(log::Level::Info, texts.excluded, line->path);
      continue;
    }
    if (const ignore::Rule* rule = rules.Find(line->path, request)) {
      lines.add(log::Level::Info, texts.ignored, line->path);
      lines.add(log::Level::Debug, texts.rule, rule->content, rule->Line);
      continue;
    }
    if (rules.exhausted()) ++countedInFull;
    lines.add(log::Level::Info, texts.counted, line->path, line->added, line->deleted);
    totals.add(*line);
  }
  lines.flush();
  if (countedInFull > 0) {
    log::warnf("the ignore rules take too much work for this change: {} paths were counted without them; "
               "rules with many '*', '**' or braces cost the most",
               countedInFull);
  }
  const int64_t measured = totals.net();
  if (limitTotal >= measured) return base::ok();
  return base::fail(fmt::format(fmt::runtime(texts.refusal), measured, limitTotal));
}

CommitLinesValidator::CommitLinesValidator(const git::Runner& gitRunner, ignore::Request request, bool autoStageAll,
                                           bool includeMode, std::vector<std::string> pathspec, int64_t limitTotal,
                                           int64_t limitAdd, int64_t limitDel, int64_t limitUpdate)
    : gitRunner(&gitRunner),
      request(std::move(request)),
      autoStageAll(autoStageAll),
      includeMode(includeMode),
      pathspec(std::move(pathspec)),
      limitTotal(limitTotal),
      limitAdd(limitAdd),
      limitDel(limitDel),
      limitUpdate(limitUpdate) {}

base::Result<std::vector<std::string>> CommitLinesValidator::statistics() const {
  if (includeMode && !pathspec.empty()) return gitRunner->GetCommitLinesIncludeMerged(pathspec, againstCommit);
  // With no paths this compares everything tracked with HEAD, as -a commits it.
  if (autoStageAll || !pathspec.empty()) return gitRunner->GetCommitLinesAgainstHead(pathspec, againstCommit);
  return gitRunner->GetCommitLinesFromCached(againstCommit);
}

base::Status CommitLinesValidator::IsValid() {
  TRY_ASSIGN(std::vector<std::string> lines, statistics());
  const ignore::RuleSet rules(LoadIgnoreRules(*gitRunner));
  return checkLineLimit(lines, request, rules, limitTotal, commitLineTexts());
}

PushLinesValidator::PushLinesValidator(const git::Runner& gitRunner, ignore::Request request, std::string previousRef,
                                       std::string diffRef, int64_t limitTotal)
    : gitRunner(&gitRunner),
      request(std::move(request)),
      previousRef(std::move(previousRef)),
      diffRef(std::move(diffRef)),
      limitTotal(limitTotal) {}

base::Status PushLinesValidator::IsValid() {
  TRY_ASSIGN(std::vector<std::string> lines, gitRunner->GetCommitLinesBetweenRefs(previousRef, diffRef));
  const ignore::RuleSet rules(LoadIgnoreRules(*gitRunner));
  return checkLineLimit(lines, request, rules, limitTotal, pushLineTexts());
}

}  // namespace qel::validators
