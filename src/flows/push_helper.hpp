// The queries only the push flow uses: merge commits among the newest two, and where the
// review flow sends HEAD (whether the server's enforced-review rule covers a branch).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "corvan/client.hpp"
#include "corvan/records.hpp"
#include "git/runner.hpp"
#include "repository/remote.hpp"

namespace qel::flows {

struct commitMergeStatus {
  bool Merged = false;
};

// Whether one of the two newest commits is a merge, or git's failure.
base::Result<commitMergeStatus> getMergeCommit(const git::Runner& runner);
// The line of the newest two commits up to tip that names a merge, if any, or git's failure.
base::Result<std::optional<std::string>> mergeCommitLine(const git::Runner& runner, const std::string& tip = "HEAD");
// The first line of "git log --pretty=%h,%p" output naming two or more parents.
std::optional<std::string> findMergeLine(std::string_view logOutput);

// Whether the server's enforced-review rule (or, in version 2, its answer) covers the branch.
base::Result<bool> isPlenarFlowBranch(repository::UrlRemoter& remote, const std::string& branch);
// The same on the base settings and rules the server has answered already.
base::Result<bool> reviewCovers(corvan::BaseSettingsAndRules asked, const std::string& branch);
// The decision for one enforced-review rule.
bool enforcedReviewCovers(const corvan::BranchRule& rule, const std::string& branch, const std::string& defaultBranch);

// The refspecs of the review flow: a covered branch goes to review, any other to the
// user's own ref.
std::string reviewRefspec(const std::string& branch, const std::string& user);
std::string userRefspec(const std::string& branch, const std::string& user);

// Where the review flow sends HEAD for a branch: whether the enforced-review rule covers it,
// and the refspec that follows from that.
struct ReviewTarget {
  bool covered = false;
  std::string refspec;
};
// The ref a refspec's destination names on the server: git qualifies a bare name pushed from
// a branch as a branch.
std::string destinationRef(const std::string& refspec);

base::Result<ReviewTarget> reviewTarget(corvan::BaseSettingsAndRules asked, const std::string& branch,
                                        const std::string& user);

}  // namespace qel::flows
