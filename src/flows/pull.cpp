/*
 * Sends a pull either straight to git or through the corvan route, depending on the remote it
 * would use. The repository named on the command line takes part in choosing that remote, whose
 * scope then decides the route. Only the corvan route may alter the arguments, adding --no-rebase
 * when the user chose no way to integrate.
 */
#include "flows/pull.hpp"

#include "flows/pull_args.hpp"
#include "flows/scope_triage.hpp"
#include "log/log.hpp"
#include "repository/remote_choice.hpp"
#include "repository/repository.hpp"

namespace qel::flows {

// The flag goes in front because after a "--" it would be read as an operand: "origin main"
// becomes "--no-rebase origin main".
std::vector<std::string> injectNoRebase(const std::vector<std::string>& args) {
  if (parsePullArgs(args).choosesIntegration) return args;
  std::vector<std::string> injected;
  injected.reserve(args.size() + 1);
  injected.emplace_back("--no-rebase");
  injected.insert(injected.end(), args.begin(), args.end());
  return injected;
}

base::Status doPull(const git::Runner& runner, const std::vector<std::string>& args) {
  // Without a configured server nothing is in scope: the pull is git's own.
  if (runner.Config.Remotes.empty()) return runner.Run("pull", args);
  TRY_ASSIGN(repository::Repository repo, repository::Repository::New(runner));
  // Stays null for a local repository, and the scope is judged from that.
  repository::GitRemoter* remote = nullptr;
  if (!repo.IsLocal()) {
    const repository::RemoteFacts facts = repository::readRemoteFacts(
        runner, repo.CheckedOut(), repo.RemoteNames(), parsePullArgs(args).repository);
    remote = repo.GetRemote(repository::chooseRemote(repository::RemotePurpose::Fetch, facts));
  }
  const PlainGitWords words{{}, {"pull without any remote"}, {"pull without corvan remote"}};
  // Off the servers the user's pull.rebase and pull.ff hold, and nothing is said.
  if (staysPlainGit(repository::ScopeOf(repo, remote), words)) return runner.Run("pull", args);
  const std::vector<std::string> pullArgs = injectNoRebase(args);
  log::infof("pull with args: {}", log::formatList(pullArgs));
  log::info("pull with corvan backend");
  return runner.RunWithQel("pull", remote->Protocol(), pullArgs);
}

}  // namespace qel::flows
