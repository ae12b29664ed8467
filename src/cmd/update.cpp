// "update": the self-update, started by hand.
#include "cmd/cmd.hpp"
#include "install/update.hpp"

namespace qel::cmd {

// Input is left unnamed because the update needs neither the runner nor the configuration.
std::unique_ptr<cli::CommandNode> newUpdateCmd(Input&) {
  auto cmd = std::make_unique<cli::CommandNode>("update", "update qel");
  cmd->Long =
      "update qel\n\nAsks the release server for the newest release; when it is newer than this one, downloads it,\n"
      "checks it against the SHA-256 digest published beside it and puts it in place of this executable\n"
      "(the git and git-credential-qel links follow). Any arguments are ignored: see it with qel help update.";
  // Leaves the words after "update" unparsed; the handler never looks at them, so even a flag
  // there does not stop the update from starting.
  cmd->Unparsed = true;
  cmd->Run = [](cli::Context&) -> base::Status {
    return base::outcome(install::doUpdateQel());
  };
  return cmd;
}

}  // namespace qel::cmd
