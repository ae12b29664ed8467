/*
 * Runs one hook point across the plugins a repository has enabled. The facts, handed in by the
 * caller or asked of git here, supply the enabled list and origin's URL, and the URL decides
 * whether some plugins are mandatory before a hook runs. The loop then refreshes, validates and
 * executes the plugins in turn; one that is not installed or lacks the hook is skipped, while a
 * failed validation or hook ends the run.
 */
#include "flows/plugin_hook.hpp"

#include <optional>

#include <fmt/format.h>

#include "log/display.hpp"
#include "log/log.hpp"
#include "plugin/manager.hpp"
#include "plugin/plugin.hpp"
#include "plugin/site.hpp"

namespace qel::flows {
namespace {

// Repositories whose name holds the marker belong to a project that requires these.
constexpr std::string_view kRequiringMarker = "zirizodez";
const std::vector<std::string>& markedRequiredPlugins() {
  static const std::vector<std::string> names = {"plenar-lint", "plenar-perf"};
  return names;
}

std::vector<std::string> settingsEnvironment(const config::Plugin* entry) {
  std::vector<std::string> envs;
  if (entry == nullptr) return envs;
  for (const auto& [name, value] : entry->Settings) envs.push_back(fmt::format("{}={}", name, value.str()));
  return envs;
}

// Null means the plugin has no configuration; otherwise the pointer leads into runner's own map
// and must not outlive it.
const config::Plugin* configEntry(const git::Runner& runner, const std::string& name) {
  auto found = runner.Config.Plugins.find(name);
  return found == runner.Config.Plugins.end() ? nullptr : &found->second;
}

}  // namespace

RepoPluginFacts askRepoPluginFacts(const git::Runner& runner) {
  return {plugin::NewRepoPluginManager(runner), runner.GetRepoUrl("origin")};
}

base::Status requirePlugins(const git::Runner& runner, const plugin::RepoPluginManager& repo) {
  return requirePlugins(runner.GetRepoUrl("origin"), repo);
}

base::Status requirePlugins(const base::Result<git::Url>& url, const plugin::RepoPluginManager& repo) {
  if (!url) {
    // Without a readable origin there is no project to require anything.
    log::debugf("no repository name for required plugins: {}", url.error().message());
    return base::ok();
  }
  // The marker counts anywhere in the name, with case respected: "zirizodez-tools" is held to the
  // list, "Zirizodez" is not.
  if (url->Name.find(kRequiringMarker) == std::string::npos) return base::ok();
  // Gathered in full before failing, so that one message names both plugins when both are missing.
  std::vector<std::string> missing;
  for (const auto& name : markedRequiredPlugins()) {
    if (!repo.IsEnabled(name)) missing.push_back(name);
  }
  if (missing.empty()) return base::ok();
  return base::fail(fmt::format("required plugins is not enabled: {}", log::formatList(missing)));
}

base::Status execPluginHook(const git::Runner& runner, const plugin::HookMethod& hook, bool quietRefresh,
                            const ExtraEnvironment& extraEnv, const RepoPluginFacts* known) {
  log::debugf("Run qel {} hooks", hook);
  TRY_ASSIGN(plugin::Manager manager, plugin::NewManager(plugin::RunnerStreams(runner)));
  const RepoPluginFacts facts = known != nullptr ? *known : askRepoPluginFacts(runner);
  // An unreadable enabled list fails here, but an empty one goes on to the requirement check,
  // which can still refuse the repository.
  TRY_ASSIGN(plugin::RepoPluginManager repo, facts.enabled);
  TRY(requirePlugins(facts.origin, repo));
  // Asked of git once, and only when some hook is to run.
  std::optional<plugin::HookSite> site;
  std::optional<std::vector<std::string>> extra;
  for (const auto& name : repo.List()) {
    // The list file is plain text anyone with the repository's folder can edit.
    log::debugf("plugin {} is enabled", log::quoteControls(name));
    auto installed = manager.Get(name);
    if (!installed) {
      log::warnf("plugin {} is enabled but doesn't exist", log::quoteControls(name));
      continue;
    }
    // A failed refresh is only logged, and the steps below go on with the plugin as it stands.
    if (auto updated = installed->Refresh(runner, quietRefresh); !updated) {
      log::error(updated.error().message());
    }
    if (!installed->ExistMethod(hook)) {
      log::debugf("'{}' hook is not available for plugin {}", hook, log::quoteControls(name));
      continue;
    }
    const config::Plugin* entry = configEntry(runner, name);
    TRY(installed->Validate(entry));
    std::vector<std::string> env = settingsEnvironment(entry);
    // The outer optional tells "not asked yet" from "asked, nothing to add", so an empty answer is
    // not asked for again with the next plugin.
    if (!extra) {
      extra.emplace();
      if (extraEnv) {
        TRY_ASSIGN(*extra, extraEnv());
      }
    }
    env.insert(env.end(), extra->begin(), extra->end());
    if (!site) {
      TRY_ASSIGN(plugin::HookSite found, plugin::HookSiteOf(runner));
      site = std::move(found);
    }
    TRY(installed->Exec(hook, env, *site));
  }
  return base::ok();
}

}  // namespace qel::flows
