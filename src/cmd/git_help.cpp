// "help" of the git personality: the real git's help.
#include "cmd/cmd.hpp"

namespace qel::cmd {

std::unique_ptr<cli::Command> newGitHelpCmd(Input& input) {
  auto cmd = std::make_unique<cli::Command>("help", "Show origin git help");
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    (void)input.runner->Run("help", ctx.args);
    return base::ok();
  };
  return cmd;
}

}  // namespace qel::cmd
