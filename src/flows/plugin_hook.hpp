// Running one hook point ("pre-commit", "pre-push") for every plugin the current
// repository has enabled, after checking the plugins the repository requires.
#pragma once

#include <functional>

#include "base/error.hpp"
#include "git/runner.hpp"
#include "git/url.hpp"
#include "plugin/repo.hpp"
#include "plugin/types.hpp"

namespace qel::flows {

// Runs the hook of each enabled plugin that has it, in name order, each with its
// configured settings in the environment. The first failure is returned unchanged: a
// hook's non-zero status comes back as its exit report.
// extraEnv gives the entries (NAME=value) that go to every hook after the settings; it is
// asked once, and only when some hook is to run. quietRefresh: the user's command was asked
// to be quiet, so the refreshes before the hooks show nothing of git's.
using ExtraEnvironment = std::function<base::Result<std::vector<std::string>>()>;

// What the hooks need of the repository from git: the plugins it has enabled, and origin's
// URL (some projects require plugins). Two short git runs, which a caller with other git
// runs to make can have asked beside them.
struct RepoPluginFacts {
  base::Result<plugin::RepoPluginManager> enabled;
  base::Result<git::Url> origin;
};
RepoPluginFacts askRepoPluginFacts(const git::Runner& runner);

// known: the facts asked already; without them they are asked here.
base::Status execPluginHook(const git::Runner& runner, const plugin::HookMethod& hook, bool quietRefresh,
                            const ExtraEnvironment& extraEnv = {}, const RepoPluginFacts* known = nullptr);

// Repositories of some projects must have certain plugins enabled.
base::Status requirePlugins(const git::Runner& runner, const plugin::RepoPluginManager& repo);
base::Status requirePlugins(const base::Result<git::Url>& origin, const plugin::RepoPluginManager& repo);

}  // namespace qel::flows
