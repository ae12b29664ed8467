#include "flows/pull.hpp"

#include "flows/scope_triage.hpp"
#include "log/log.hpp"
#include "repository/repository.hpp"

namespace qel::flows {
namespace {

bool choosesRebaseMode(const std::string& arg) {
  return arg == "--rebase" || arg == "--no-rebase" || arg == "--ff-only" || arg.starts_with("--rebase=") ||
         arg.starts_with("-r");
}

}  // namespace

std::vector<std::string> injectNoRebase(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (choosesRebaseMode(arg)) return args;
  }
  std::vector<std::string> injected;
  injected.reserve(args.size() + 1);
  injected.emplace_back("--no-rebase");
  injected.insert(injected.end(), args.begin(), args.end());
  return injected;
}

base::Status doPull(const git::Runner& runner, const std::vector<std::string>& args) {
  const std::vector<std::string> pullArgs = injectNoRebase(args);
  // The line says what the tool changed; a command line it runs as given is git's alone.
  if (pullArgs.size() != args.size()) log::infof("pull with args: {}", log::formatList(pullArgs));
  TRY_ASSIGN(repository::Repository repo, repository::Repository::New(runner));
  repository::GitRemoter* remote = repo.IsLocal() ? nullptr : repository::SelectRemote(repo, pullArgs);
  const PlainGitWords words{{}, {"pull without any remote"}, {"pull without corvan remote"}};
  if (staysPlainGit(repository::ScopeOf(repo, remote), words)) return runner.Run("pull", pullArgs);
  // Said only in scope: a pull off the servers prints what git prints and nothing else.
  log::infof("pull with args: {}", log::formatList(pullArgs));
  log::info("pull with corvan backend");
  return runner.RunWithQel("pull", remote->Protocol(), pullArgs);
}

}  // namespace qel::flows
