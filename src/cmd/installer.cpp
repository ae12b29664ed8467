// "qel-installer": the installer personality's command tree over the installation.
#include "cmd/cmd.hpp"
#include "install/install.hpp"
#include "meta/release.hpp"
#include "meta/version.hpp"

namespace qel::cmd {
namespace {

// A refusal is said once, as the installation's own outcome: no usage text, which would
// only bury what the user can do about it.
base::Status setupAndInstall(cli::Context& ctx) {
  auto cfg = install::doSetupConfig(ctx.out());
  if (!cfg) return base::outcome(base::fail(cfg.error()));
  return base::outcome(install::doInstallCmd(*cfg));
}

}  // namespace

std::unique_ptr<cli::CommandNode> newInstallerCmd() {
  auto root = std::make_unique<cli::CommandNode>("qel-installer", "Initialize or update the qel command in $HOME/bin");
  root->Unparsed = true;
  root->Args = cli::ArbitraryArgs();
  root->Run = setupAndInstall;
  auto installCmd = std::make_unique<cli::CommandNode>("install", "Install binary file");
  installCmd->Aliases = {"i"};
  installCmd->Run = setupAndInstall;
  root->addCommand(std::move(installCmd));
  auto version = std::make_unique<cli::CommandNode>("version", "Print the qel-installer build info");
  version->Run = [](cli::Context& ctx) -> base::Status {
    meta::ShowVersion({}, ctx.out(), meta::LatestVersionText);
    return base::ok();
  };
  root->addCommand(std::move(version));
  return root;
}

}  // namespace qel::cmd
