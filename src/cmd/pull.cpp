/*
 * Runs git pull, merging unless the command line picks another mode, and routes it through the
 * tool's credentials when the chosen remote is in scope. The arguments are adjusted first, and the
 * same adjusted list then serves to select the remote and to run git, whichever path is taken.
 */
#include "cmd/pull.hpp"

#include "cmd/flow_cmd.hpp"
#include "log/log.hpp"
#include "repository/repository.hpp"

namespace qel::cmd {
namespace {

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// "-r" is matched as a prefix, so "-rtrue" counts as well as "-r"; the long form needs its equals
// sign to carry a value.
bool choosesRebaseMode(const std::string& arg) {
  return arg == "--rebase" || arg == "--no-rebase" || arg == "--ff-only" || startsWith(arg, "--rebase=") ||
         startsWith(arg, "-r");
}

}  // namespace

// Without a mode on the command line, git would follow the user's pull.rebase or pull.ff settings.
// For example, "origin main" becomes "--no-rebase origin main", while "--ff-only origin" comes
// back unchanged.
std::vector<std::string> injectNoRebase(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (choosesRebaseMode(arg)) return args;
  }
  std::vector<std::string> injected;
  injected.reserve(args.size() + 1);
  // Goes first so that it stays an option even when the arguments contain "--".
  injected.emplace_back("--no-rebase");
  injected.insert(injected.end(), args.begin(), args.end());
  return injected;
}

base::Status doPull(const git::Runner& runner, const std::vector<std::string>& args) {
  const std::vector<std::string> pullArgs = injectNoRebase(args);
  // The line says what the tool changed; a command line it runs as given is git's alone.
  if (pullArgs.size() != args.size()) log::infof("pull with args: {}", log::formatList(pullArgs));
  TRY_ASSIGN(repository::Repository repo, repository::Repository::New(runner));
  if (repo.IsLocal()) return runner.Run("pull", pullArgs);
  // Null means no remote was selected, so this must be tested before InScope is called.
  repository::GitRemoter* remote = repository::SelectRemote(repo, pullArgs);
  if (remote == nullptr) {
    log::debug("pull without any remote");
    return runner.Run("pull", pullArgs);
  }
  if (!remote->InScope()) {
    log::debug("pull without corvan remote");
    return runner.Run("pull", pullArgs);
  }
  // Said only in scope: a pull off the servers prints what git prints and nothing else.
  log::infof("pull with args: {}", log::formatList(pullArgs));
  log::info("pull with corvan backend");
  return runner.RunWithQel("pull", remote->Protocol(), pullArgs);
}

std::unique_ptr<cli::Command> newPullCmd(Input& input) {
  return newFlowCmd(input, "pull", "Fetch changes to the repository: pull them into the current branch",
                    [](const git::Runner& runner, const std::vector<std::string>& args, platform::OutputStream&) {
                      return doPull(runner, args);
                    });
}

}  // namespace qel::cmd
