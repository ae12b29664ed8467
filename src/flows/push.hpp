// The guarded push: to a remote on a configured server only tags may be named; otherwise
// every branch the push moves is pushed after the line limit, the "pre-push" hooks and the
// allowed users have passed, and, with the server's review flow on, HEAD goes to a review or
// per-user ref. What the push will touch is planned first (push_plan.hpp).
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "git/runner.hpp"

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

}  // namespace qel::flows
