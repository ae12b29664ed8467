// The line-limit checks of a commit and of a push: git's line statistics, less the files
// the built-in pattern and the repository's ignore rules leave out, against the server's
// limit on net growth.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "git/runner.hpp"
#include "ignore/match.hpp"
#include "ignore/rule.hpp"
#include "validators/validator.hpp"

namespace qel::validators {

class CommitLinesValidator final : public Validator {
 public:
  // limitAdd, limitDel and limitUpdate are carried for the server's sake, not compared.
  CommitLinesValidator(const git::Runner& gitRunner, ignore::Request request, bool autoStageAll, bool includeMode,
                       std::vector<std::string> pathspec, int64_t limitTotal, int64_t limitAdd, int64_t limitDel,
                       int64_t limitUpdate);

  base::Status IsValid() override;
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

  const git::Runner* gitRunner;
  ignore::Request request;
  bool autoStageAll;
  bool includeMode;
  std::string againstCommit = "HEAD";
  std::vector<std::string> pathspec;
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

// Counts the statistics lines that neither the built-in pattern nor a rule leaves out and
// refuses when their net growth (added minus deleted) exceeds the limit.
base::Status checkLineLimit(const std::vector<std::string>& statistics, const ignore::Request& request,
                            const ignore::RuleSet& rules, int64_t limitTotal, const LineCheckTexts& texts);

}  // namespace qel::validators
