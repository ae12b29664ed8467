// Which remote a push goes to, chosen as git chooses it (repository/remote_choice.hpp) from
// the one reading of the command line.
#pragma once

#include <string>

#include "flows/push_args.hpp"
#include "git/runner.hpp"
#include "repository/repository.hpp"

namespace qel::flows {

struct PushTarget {
  repository::GitRemoter* remote = nullptr;  // a remote of the repository
  std::string url;                           // a URL or path named in place of a remote
};

PushTarget selectPushTarget(const git::Runner& runner, repository::Repository& repo, const PushArgs& line);

}  // namespace qel::flows
