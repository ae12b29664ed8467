/*
 * Finds merges by the shape of git's log output, and turns the server's settings and rules into
 * the refspec that sends HEAD to review or to the user's own ref. reviewTarget drives the second
 * path: reviewCovers unpacks the answer, enforcedReviewCovers judges the branch, and the result
 * picks the refspec. No state is kept between calls.
 */
#include "flows/push_helper.hpp"

#include <fmt/format.h>

#include "ignore/glob.hpp"
#include "log/log.hpp"

namespace qel::flows {
namespace {

constexpr std::string_view kEnforcedReview = "enforced-review";

// An empty list matches nothing, so a rule without exclusions excludes no branch.
bool anyMatches(const std::vector<std::string>& patterns, const std::string& branch) {
  for (const auto& pattern : patterns) {
    if (ignore::globMatch(pattern, branch)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> findMergeLine(std::string_view logOutput) {
  size_t start = 0;
  // With "<=" the text after a final newline is read as one more, empty line, which holds no
  // blank; start then passes the size and the loop ends.
  while (start <= logOutput.size()) {
    size_t feed = logOutput.find('\n', start);
    if (feed == std::string_view::npos) feed = logOutput.size();
    const std::string_view line = logOutput.substr(start, feed - start);
    // A blank separates the parents of a commit that has more than one.
    if (line.find(' ') != std::string_view::npos) return std::string(line);
    start = feed + 1;
  }
  return std::nullopt;
}

base::Result<std::optional<std::string>> mergeCommitLine(const git::Runner& runner, const std::string& tip) {
  // The closing "--" makes git read tip as a revision even when a file has the same name.
  git::OutputResult result = runner.Output("log", {"-2", "--pretty=%h,%p", tip, "--"});
  if (!result) return base::fail(result.error());
  return findMergeLine(result.text);
}

base::Result<commitMergeStatus> getMergeCommit(const git::Runner& runner) {
  TRY_ASSIGN(auto line, mergeCommitLine(runner));
  commitMergeStatus status;
  if (line) {
    log::infof("find merge commit: {}", *line);
    status.Merged = true;
  }
  return status;
}

bool enforcedReviewCovers(const corvan::BranchRule& rule, const std::string& branch, const std::string& defaultBranch) {
  const corvan::RulePattern& pattern = rule.Pattern;
  // An empty Include covers every branch unless Default is set, when it adds nothing to the
  // default branch. Exclude is applied last, so it can remove even the default branch.
  bool covered = pattern.Default ? branch == defaultBranch : pattern.Include.empty();
  if (!covered) covered = anyMatches(pattern.Include, branch);
  if (covered) covered = !anyMatches(pattern.Exclude, branch);
  return covered;
}

base::Result<bool> isPlenarFlowBranch(repository::UrlRemoter& remote, const std::string& branch) {
  return reviewCovers(remote.BaseSettingsAndRules(), branch);
}

base::Result<bool> reviewCovers(corvan::BaseSettingsAndRules asked, const std::string& branch) {
  TRY_ASSIGN(corvan::BaseRepoSettings base, std::move(asked.base));
  TRY_ASSIGN(corvan::RepoRules rules, std::move(asked.rules));
  // Version 2 answers with the flag instead of a list.
  if (rules.Rules.empty()) return rules.ForceReview;
  for (const auto& rule : rules.Rules) {
    // The first rule with this identifier decides alone; later ones are not consulted, even when
    // it does not cover the branch.
    if (rule.Identifier == kEnforcedReview) return enforcedReviewCovers(rule, branch, base.DefaultBranch);
  }
  return false;
}

std::string reviewRefspec(const std::string& branch, const std::string& user) {
  return fmt::format("HEAD:refs/for/{}#{}", branch, user);
}

std::string userRefspec(const std::string& branch, const std::string& user) {
  return fmt::format("HEAD:user/{}/{}", user, branch);
}

std::string destinationRef(const std::string& refspec) {
  // Without a colon, find gives npos and adding 1 wraps to 0, so the whole refspec is the
  // destination. "HEAD:user/ann/main" becomes "refs/heads/user/ann/main", while
  // "HEAD:refs/for/main#ann" keeps its "refs/for/main#ann".
  std::string destination = refspec.substr(refspec.find(':') + 1);
  if (destination.rfind("refs/", 0) == 0) return destination;
  return "refs/heads/" + destination;
}

base::Result<ReviewTarget> reviewTarget(corvan::BaseSettingsAndRules asked, const std::string& branch,
                                        const std::string& user) {
  TRY_ASSIGN(bool covered, reviewCovers(std::move(asked), branch));
  return ReviewTarget{covered, covered ? reviewRefspec(branch, user) : userRefspec(branch, user)};
}

}  // namespace qel::flows
