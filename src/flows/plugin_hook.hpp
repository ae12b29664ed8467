// Running one hook point ("pre-commit", "pre-push") for every plugin the current
// repository has enabled, after checking the plugins the repository requires.
#pragma once

#include "base/error.hpp"
#include "git/runner.hpp"
#include "plugin/repo.hpp"
#include "plugin/types.hpp"

namespace qel::flows {

// Runs the hook of each enabled plugin that has it, in name order, each with its
// configured settings in the environment. The first failure is returned unchanged: a
// hook's non-zero status comes back as its exit report.
// extraEnv (NAME=value) goes to every hook after the settings. quietRefresh: the user's
// command was asked to be quiet, so the refreshes before the hooks show nothing of git's.
base::Status execPluginHook(const git::Runner& runner, const plugin::HookMethod& hook, bool quietRefresh,
                            const std::vector<std::string>& extraEnv = {});

// Repositories of some projects must have certain plugins enabled.
base::Status requirePlugins(const git::Runner& runner, const plugin::RepoPluginManager& repo);

}  // namespace qel::flows
