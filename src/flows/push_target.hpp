// Which remote a push goes to, chosen as git chooses it: the repository argument (a remote's
// name or a URL), --repo, branch.<name>.pushRemote, remote.pushDefault, and then the remote
// every other flow would take.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"
#include "repository/repository.hpp"

namespace qel::flows {

struct PushTarget {
  repository::GitRemoter* remote = nullptr;  // a remote of the repository
  std::string url;                           // a URL or path named in place of a remote
};

// The repository a push command line names, if any: its first argument that is not an
// option or an option's value, else the value of --repo.
std::optional<std::string> pushRepositoryArgument(const std::vector<std::string>& args);

PushTarget selectPushTarget(const git::Runner& runner, repository::Repository& repo,
                            const std::vector<std::string>& args);

}  // namespace qel::flows
