// "help" of the git personality: the real git's help.
#include "cmd/cmd.hpp"

namespace qel::cmd {

std::unique_ptr<cli::CommandNode> newGitHelpCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("help", "Show origin git help");
  // Every argument, options included, is git help's own (help -a, help -g, help --man ...),
  // and options typed before the word stay in front of it.
  cmd->Unparsed = true;
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    const auto split = ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading);
    std::vector<std::string> leading(ctx.args.begin(), split);
    std::vector<std::string> own(split, ctx.args.end());
    return base::outcome(input.runner->WithLeadingOptions(leading).Run("help", own));
  };
  return cmd;
}

}  // namespace qel::cmd
