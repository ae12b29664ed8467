// "version": the tool's build and servers, a rule, then git's own version.
#include "cmd/cmd.hpp"
#include "meta/release.hpp"
#include "meta/version.hpp"

namespace qel::cmd {

std::unique_ptr<cli::Command> newVersionCmd(Input& input) {
  auto cmd = std::make_unique<cli::Command>("version", "Print the qel and origin git version info");
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    meta::ShowVersion(input.config->Remotes, ctx.out(), meta::LatestVersionText);
    ctx.out().write("------------------\n");
    return input.runner->Run("version");
  };
  cmd->PostRun = [&input](cli::Context& ctx) { return releasePostCheck(input, ctx); };
  return cmd;
}

}  // namespace qel::cmd
