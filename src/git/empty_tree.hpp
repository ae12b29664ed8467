// The tree of no files, in the repository's object format: what a count starts from when a
// history has no commit the other side already holds.
#pragma once

#include <string>

#include "base/error.hpp"
#include "git/runner.hpp"

namespace qel::git {

base::Result<std::string> EmptyTree(const Runner& runner);

}  // namespace qel::git
