// Line statistics: git's numstat records for what a commit or a push would change, read
// NUL-separated so that every path arrives as its own bytes, unquoted.
#include <string_view>

#include "git/numstat.hpp"
#include "git/runner.hpp"

namespace qel::git {
namespace {

// Lower-case filter letters exclude: added and deleted files never count.
constexpr std::string_view kNumstat = "--numstat";
constexpr std::string_view kNulSeparated = "-z";
constexpr std::string_view kDiffFilter = "--diff-filter=ad";

base::Result<std::vector<std::string>> numstatLines(const Runner& runner, const std::vector<std::string>& args) {
  OutputResult result = runner.Output("diff", args);
  if (!result) return base::fail(result.error());
  return splitNumstatRecords(result.text);
}

}  // namespace

base::Result<std::vector<std::string>> Runner::GetCommitLinesFromCached(const std::string& against) const {
  // Named only when it is not HEAD, so an unborn branch still compares with the empty tree.
  if (against != "HEAD") {
    return numstatLines(*this, {"--cached", against, std::string(kNumstat), std::string(kNulSeparated),
                                std::string(kDiffFilter)});
  }
  return numstatLines(*this, {"--cached", std::string(kNumstat), std::string(kNulSeparated), std::string(kDiffFilter)});
}

base::Result<std::vector<std::string>> Runner::GetCommitLinesAgainstHead(const std::vector<std::string>& pathspec,
                                                                         const std::string& against) const {
  std::vector<std::string> args = {against, std::string(kNumstat), std::string(kNulSeparated), std::string(kDiffFilter)};
  if (!pathspec.empty()) {
    args.emplace_back("--");
    args.insert(args.end(), pathspec.begin(), pathspec.end());
  }
  return numstatLines(*this, args);
}

base::Result<std::vector<std::string>> Runner::GetCommitLinesBetweenRefs(const std::string& from,
                                                                         const std::string& to) const {
  return numstatLines(*this, {from, to, std::string(kNumstat), std::string(kNulSeparated), std::string(kDiffFilter)});
}

base::Result<std::vector<std::string>> Runner::GetCommitLinesIncludeMerged(const std::vector<std::string>& pathspec,
                                                                           const std::string& against) const {
  TRY_ASSIGN(std::vector<std::string> staged, GetCommitLinesFromCached(against));
  if (pathspec.empty()) return staged;
  TRY_ASSIGN(std::vector<std::string> named, GetCommitLinesAgainstHead(pathspec, against));
  return mergeNumstatPreferLatter(staged, named);
}

}  // namespace qel::git
