// "plugin": installing plugins, choosing them per repository, refreshing them and
// their settings.
#include <fmt/format.h>

#include "cmd/plugin_cmd.hpp"
#include "log/display.hpp"
#include "log/log.hpp"
#include "plugin/repo.hpp"

namespace qel::cmd {
namespace {

// The handler captures Input by reference and reads the runner only when the command runs, so
// Input must outlive the command tree. The same holds for the other handlers here.
std::unique_ptr<cli::CommandNode> pluginEnableCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("enable PLUGIN_NAME...", "enable plugin for current repository");
  cmd->Args = cli::MinimumNArgs(1);
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    TRY_ASSIGN(plugin::Manager manager, discoverPlugins(input));
    // Checked before Enable, so one unknown name among several fails the command before anything
    // is enabled.
    TRY(validPlugins(manager, ctx.args));
    return plugin::Enable(ctx.args, manager, *input.runner);
  };
  return cmd;
}

// Unlike enable, this neither discovers plugins nor checks the names, so a name whose plugin is no
// longer installed still reaches Disable.
std::unique_ptr<cli::CommandNode> pluginDisableCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("disable PLUGIN_NAME...", "disable plugin for current repository");
  cmd->Args = cli::MinimumNArgs(1);
  cmd->Run = [&input](cli::Context& ctx) -> base::Status { return plugin::Disable(ctx.args, *input.runner); };
  return cmd;
}

// Inside a repository each name is matched against that repository's enabled plugins and an
// enabled one gets a tab and "enabled" after it; elsewhere there is no such state and the bare
// names are printed.
base::Status listPlugins(const Input& input, platform::OutputStream& out) {
  // A folder name can hold anything but a slash: one with control characters is shown
  // escaped, so that it can neither drive the terminal nor pass for two plugins.
  TRY_ASSIGN(plugin::Manager manager, discoverPlugins(input));
  if (input.runner->IsGitRepo()) {
    TRY_ASSIGN(plugin::RepoPluginManager repo, plugin::NewRepoPluginManager(*input.runner));
    for (const auto& name : manager.List()) {
      out.write(log::quoteControls(name) + (repo.IsEnabled(name) ? "\tenabled\n" : "\n"));
    }
    return base::ok();
  }
  for (const auto& name : manager.List()) {
    log::info(log::quoteControls(name));
    out.write(log::quoteControls(name) + "\n");
  }
  return base::ok();
}

std::unique_ptr<cli::CommandNode> pluginListCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("list", "list plugins");
  cmd->Args = cli::ArbitraryArgs();
  cmd->Run = [&input](cli::Context& ctx) { return listPlugins(input, ctx.out()); };
  return cmd;
}

// Stops at the first plugin whose update fails: those before it stay updated and those after it
// are not tried.
std::unique_ptr<cli::CommandNode> pluginUpdateCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("update [PLUGIN_NAME...]", "update plugin");
  cmd->Args = cli::ArbitraryArgs();
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    TRY_ASSIGN(plugin::Manager manager, discoverPlugins(input));
    // Must come before the loop, which dereferences what Get returns without a check. With no
    // arguments it passes, and the names then come from the manager's own list.
    TRY(validPlugins(manager, ctx.args));
    const std::vector<std::string> names = ctx.args.empty() ? manager.List() : ctx.args;
    for (const auto& name : names) TRY(manager.Get(name)->Update(*input.runner));
    return base::ok();
  };
  return cmd;
}

}  // namespace

// An empty list passes. An unknown name given twice is reported twice: with only a installed, "a x
// x" fails naming x and x.
base::Status validPlugins(const plugin::Manager& manager, const std::vector<std::string>& names) {
  std::vector<std::string> unknown;
  for (const auto& name : names) {
    if (!manager.Exist(name)) unknown.push_back(log::quoteControls(name));
  }
  if (unknown.empty()) return base::ok();
  return base::fail(fmt::format("plugin names do not exist: {}", log::formatList(unknown)));
}

base::Result<plugin::Manager> discoverPlugins(const Input& input) {
  return plugin::NewManager(plugin::RunnerStreams(*input.runner));
}

// The node added by pluginSetCmd is called "config" and holds its own set and list sub-commands.
std::unique_ptr<cli::CommandNode> newPluginCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("plugin", "manage plugins");
  cmd->addCommand(pluginInstallCmd(input));
  cmd->addCommand(pluginEnableCmd(input));
  cmd->addCommand(pluginDisableCmd(input));
  cmd->addCommand(pluginListCmd(input));
  cmd->addCommand(pluginSetCmd(input));
  cmd->addCommand(pluginUpdateCmd(input));
  return cmd;
}

}  // namespace qel::cmd
