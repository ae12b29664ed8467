// Pull and clone: no policy, only the choice between git routed through the tool's
// credential helper (a remote on a configured server) and plain git.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "git/runner.hpp"

namespace qel::flows {

// A pull never rebases unless the command line chooses a mode: "--no-rebase" goes first
// otherwise.
std::vector<std::string> injectNoRebase(const std::vector<std::string>& args);

base::Status doPull(const git::Runner& runner, const std::vector<std::string>& args);

// The clone URL is the first operand as git clone reads its command line; without one
// nothing runs.
base::Status doClone(const git::Runner& runner, const std::vector<std::string>& args);

}  // namespace qel::flows
