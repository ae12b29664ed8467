// Commands whose work is not built yet: they are in the tree with their names and texts,
// and refuse to run rather than claim success.
#include "cmd/cmd.hpp"

namespace qel::cmd {
namespace {

cli::Handler notAvailable(std::string name) {
  return [name](cli::Context&) -> base::Status {
    return base::fail("command " + name + " is not available in this build yet");
  };
}

}  // namespace

std::unique_ptr<cli::Command> newLoginCmd(Input&) {
  auto cmd = std::make_unique<cli::Command>("login", "log in to a corvan server");
  cmd->flags().addString("host", 0, "", "Remote host address");
  cmd->flags().addString("username", 'u', "", "Remote username");
  cmd->flags().addString("password", 'p', "", "Remote password");
  cmd->flags().addString("api-version", 0, "", "Remote API version (v1 or v2)");
  cmd->Run = notAvailable("login");
  return cmd;
}

}  // namespace qel::cmd
