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

std::unique_ptr<cli::Command> newUpdateCmd(Input&) {
  auto cmd = std::make_unique<cli::Command>("update", "update qel");
  cmd->Unparsed = true;
  cmd->Run = notAvailable("update");
  return cmd;
}

std::unique_ptr<cli::Command> newInstallerCmd() {
  auto root = std::make_unique<cli::Command>("qel-installer", "Initialize or update the qel command in $HOME/bin");
  root->Unparsed = true;
  root->Args = cli::ArbitraryArgs();
  root->Run = notAvailable("qel-installer");
  auto install = std::make_unique<cli::Command>("install", "Install binary file");
  install->Aliases = {"i"};
  install->Run = notAvailable("install");
  root->addCommand(std::move(install));
  auto version = std::make_unique<cli::Command>("version", "Print the qel-installer build info");
  version->Run = notAvailable("version");
  root->addCommand(std::move(version));
  return root;
}

}  // namespace qel::cmd
