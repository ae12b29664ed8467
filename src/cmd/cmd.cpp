#include "cmd/cmd.hpp"

#include <fmt/format.h>

#include "cli/execute.hpp"
#include "cli/help.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"
#include "runtime/runtime.hpp"

namespace qel::cmd {
namespace {

bool asksForHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "-h" || arg == "--help") return true;
  }
  return false;
}

std::unique_ptr<cli::Command> newProxyRoot(Input& input, const runtime::TypeKind& kind) {
  auto root = std::make_unique<cli::Command>("qel", "A tool that interacts with Git with proxy support");
  root->Unparsed = true;
  root->Args = cli::ArbitraryArgs();
  root->PreRun = [&input](cli::Context& ctx) { return commonPreRun(input, ctx); };
  if (kind == runtime::KindQel) {
    root->Run = [&input](cli::Context& ctx) -> base::Status {
      if (ctx.args.empty() || asksForHelp(ctx.args)) {
        cli::printHelp(ctx.command, ctx.out());
        return base::ok();
      }
      passThrough(input, ctx.args);
      return base::ok();
    };
  } else {
    root->Run = [&input](cli::Context& ctx) -> base::Status {
      if (!ctx.args.empty()) {
        passThrough(input, ctx.args);
        return base::ok();
      }
      (void)input.runner->Run("help");
      return base::ok();
    };
  }
  return root;
}

std::unique_ptr<cli::Command> newToolRoot(Input& input) {
  auto root = newProxyRoot(input, runtime::KindQel);
  root->addCommand(newLoginCmd(input));
  root->addCommand(newCloneCmd(input));
  root->addCommand(newPushCmd(input));
  root->addCommand(newCommitCmd(input));
  root->addCommand(newPullCmd(input));
  root->addCommand(newCheckCmd(input));
  root->addCommand(newPluginCmd(input));
  root->addCommand(newUpdateCmd(input));
  root->addCommand(newVersionCmd(input));
  return root;
}

std::unique_ptr<cli::Command> newGitRoot(Input& input) {
  auto root = newProxyRoot(input, runtime::KindGit);
  root->CalledAs = "git";
  root->addCommand(newCloneCmd(input));
  root->addCommand(newPushCmd(input));
  root->addCommand(newCommitCmd(input));
  root->addCommand(newPullCmd(input));
  root->addCommand(newGitVersionCmd(input));
  root->addCommand(newGitHelpCmd(input));
  return root;
}

}  // namespace

base::Result<Tree> NewRootCmd() {
  Tree tree;
  const auto& kind = runtime::current().Command->Kind;
  if (kind == runtime::KindQel) {
    tree.root = newToolRoot(*tree.input);
  } else if (kind == runtime::KindGit) {
    tree.root = newGitRoot(*tree.input);
  } else if (kind == runtime::KindInstaller) {
    tree.root = newInstallerCmd();
  } else if (kind == runtime::KindCredential) {
    tree.root = newCredentialCmd(*tree.input);
  } else {
    return base::fail(fmt::format("unsupported runtime: {}", kind));
  }
  cli::addDefaultCommands(*tree.root);
  return tree;
}

base::Status commonPreRun(Input& input, cli::Context& ctx) {
  auto parsed = config::Parse();
  if (!parsed) {
    if (parsed.error().is(config::ErrConfigFileNotFound)) {
      log::fatalf("config file not found, run {} command", platform::exeName("qel-installer"));
    }
    return base::fail(parsed.error());
  }
  input.config = std::make_unique<config::Config>(std::move(*parsed));
  input.runner = std::make_unique<git::Runner>(*input.config);
  return preRunCheckUpdate(input, ctx);
}

void exitWithError(const base::Error& error) {
  // A git killed by a signal ends the tool by the same signal, as a shell's job would.
  if (auto signal = error.killedBy()) platform::endBySignal(*signal);
  if (auto code = error.exitCode()) {
    // A query of the tool's failed (not a repository, a broken configuration): git's own
    // words go with git's status. A git run that talked to the user has spoken already.
    if (auto words = error.childWords(); words && !words->empty()) platform::standardError()->write(*words + "\n");
    platform::exitProcess(*code);
  }
  log::fatal(error.message());
}

void exitWrap(const base::Status& status) {
  if (!status) exitWithError(status.error());
}

base::Status releasePostCheck(Input& input, cli::Context& ctx) {
  if (input.config && input.config->Update.Disabled) return base::ok();
  postRunCheckUpdate(input, ctx);
  return base::ok();
}

}  // namespace qel::cmd
