// "plugin install URL": clones a plugin's repository into the plugin root.
#include "cmd/plugin_cmd.hpp"
#include "plugin/install.hpp"

namespace qel::cmd {

std::unique_ptr<cli::CommandNode> pluginInstallCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("install URL.git", "install plugin");
  cmd->Args = cli::ExactArgs(1);
  cmd->flags().addString("name", 0, "", "plugin name");
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    return plugin::Add(*input.runner, ctx.args.front(), ctx.command.flags().getString("name"));
  };
  return cmd;
}

}  // namespace qel::cmd
