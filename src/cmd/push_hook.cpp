// The push-hook personality: the hooks git runs during a push the tool started. Every word
// git passes is the hook's own, so nothing of the command line is read as the tool's.
#include "cmd/cmd.hpp"
#include "flows/push_hook.hpp"
#include "runtime/runtime.hpp"

namespace qel::cmd {

std::unique_ptr<cli::CommandNode> newPushHookCmd(Input& input) {
  auto root = std::make_unique<cli::CommandNode>(runtime::current().Command->Hook, "a hook of a push qel started");
  root->Unparsed = true;
  root->Args = cli::ArbitraryArgs();
  root->PreRun = [&input](cli::Context& ctx) { return commonPreRun(input, ctx); };
  root->Run = [&input](cli::Context& ctx) -> base::Status {
    return base::outcome(flows::runPushHook(*input.runner, runtime::current().Command->Hook, ctx.args,
                                            *ctx.streams.in));
  };
  return root;
}

}  // namespace qel::cmd
