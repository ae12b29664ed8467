// The guarded push: to a remote on a configured server only tags may be named; otherwise
// every branch the push moves is pushed after the line limit, the "pre-push" hooks and the
// allowed users have passed, and, with the server's review flow on, HEAD goes to a review or
// per-user ref. What the push will touch is planned first (push_plan.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "corvan/records.hpp"
#include "git/runner.hpp"
#include "repository/remote.hpp"

namespace qel::flows {

// A denied ref, a failing remote-branch query, a failing merge-commit query and a failing
// review-flow detection come back as plain failures, which end the process with status 1.
base::Status doPush(const git::Runner& runner, const std::vector<std::string>& args);

struct PushPlan;

// A denied plan's warning and refusal; nothing for a plan that denies nothing.
base::Status refuseIfDenied(const PushPlan& plan);
// The checks of the branches a plan moves: the line limit, the plugins' "pre-push" hooks
// (unless HEAD's newest commits hold a merge) and the allowed pushers.
base::Status checkPlannedBranches(const git::Runner& runner, const PushPlan& plan);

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
// The decision for one enforced-review rule.
bool enforcedReviewCovers(const corvan::BranchRule& rule, const std::string& branch, const std::string& defaultBranch);

// The refspecs of the review flow: a covered branch goes to review, any other to the
// user's own ref.
std::string reviewRefspec(const std::string& branch, const std::string& user);
std::string userRefspec(const std::string& user, const std::string& branch);

// Where the review flow sends HEAD for a branch: whether the enforced-review rule covers it,
// and the refspec that follows from that.
struct ReviewTarget {
  bool covered = false;
  std::string refspec;
};
// The ref a refspec's destination names on the server: git qualifies a bare name pushed from
// a branch as a branch.
std::string destinationRef(const std::string& refspec);

base::Result<ReviewTarget> reviewTarget(repository::UrlRemoter& remote, const std::string& branch,
                                        const std::string& user);

}  // namespace qel::flows
