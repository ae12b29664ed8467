// The guarded commit: for a repository on a configured server the committer's identity,
// the commit line limit and the "pre-commit" hooks must pass before git commits; any
// other repository commits plainly. git always receives the user's arguments unchanged.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "corvan/records.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"
#include "repository/repository.hpp"

namespace qel::cmd {

// Messages that ask the user to act go to out.
base::Status doCommit(const git::Runner& runner, const std::vector<std::string>& args, platform::OutputStream& out);

// The "pre-commit" hooks of the enabled plugins, then git commit with args.
base::Status commit(const std::vector<std::string>& args, const git::Runner& runner);

// Compares git's user name and email with the server account; on a difference prints what
// differs and how to fix it, and answers false.
bool identityMatches(const repository::Account& local, const corvan::Account& server, platform::OutputStream& out);

}  // namespace qel::cmd
