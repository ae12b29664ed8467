/*
 * Gathers the repository's remote facts, lets chooseRemote settle the push remote, and looks the
 * answer up among the repository's remotes.
 */
#include "flows/push_target.hpp"

#include "repository/remote_choice.hpp"

namespace qel::flows {

PushTarget selectPushTarget(const git::Runner& runner, repository::Repository& repo, const PushArgs& line) {
  const repository::RemoteFacts facts =
      repository::readRemoteFacts(runner, repo.CheckedOut(), repo.RemoteNames(), line.repository);
  const std::string chosen = repository::chooseRemote(repository::RemotePurpose::Push, facts);
  if (repository::GitRemoter* remote = repo.GetRemote(chosen)) return PushTarget{remote, {}};
  // A choice that matches no remote is handed on as the url, with remote null.
  return PushTarget{nullptr, chosen};
}

}  // namespace qel::flows
