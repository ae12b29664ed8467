// "plugin config set|list": a plugin's setting values in the configuration file.
#include <fmt/format.h>

#include "cmd/plugin_cmd.hpp"
#include "log/display.hpp"
#include "plugin/settings.hpp"

namespace qel::cmd {

// "config" gets no Run of its own here; the work is done by its two sub-commands, which are moved
// into it once they are complete.
std::unique_ptr<cli::CommandNode> pluginSetCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("config", "manage plugin settings");

  auto set = std::make_unique<cli::CommandNode>("set PLUGIN_NAME KEY=VALUE...", "set plugin settings");
  set->Run = [&input](cli::Context& ctx) -> base::Status {
    // The count is checked here because set has no Args rule: "set foo" has one argument and
    // fails, "set foo a=1" has two and goes on.
    if (ctx.args.size() < 2) return base::fail("require plugin name and at least one setting");
    TRY_ASSIGN(plugin::Manager manager, discoverPlugins(input));
    // The whole argument list is passed on, plugin name first and settings after it.
    return plugin::SetConfig(manager, *input.config, ctx.args);
  };
  cmd->addCommand(std::move(set));

  auto list = std::make_unique<cli::CommandNode>("list PLUGIN_NAME", "list plugin settings");
  // Run takes the first argument without a check, so it relies on this rule.
  list->Args = cli::ExactArgs(1);
  list->Run = [&input](cli::Context& ctx) -> base::Status {
    TRY_ASSIGN(plugin::Manager manager, discoverPlugins(input));
    const std::string& name = ctx.args.front();
    if (!manager.Exist(name)) return base::fail(fmt::format("plugin '{}' not exists", log::quoteControls(name)));
    return plugin::ListConfig(name, manager, *input.config, ctx.out());
  };
  cmd->addCommand(std::move(list));
  return cmd;
}

}  // namespace qel::cmd
