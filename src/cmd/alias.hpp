// Aliases of the guarded commands: a command line whose sub-command git would expand, alias
// by alias, into commit, push, pull or clone is run as that command, so that an alias
// cannot carry a command past the server's policy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"

namespace qel::cmd {

struct GuardedExpansion {
  // The command line as git will run it: the user's leading options, those of the
  // aliases, the guarded command, the aliases' arguments, then the user's.
  std::vector<std::string> args;
  // What git prints on standard error for an alias followed by -h, one line each.
  std::vector<std::string> notes;
};

// The expansion when git would run a guarded command for args (a git command line, leading
// options included); nothing for every other line, which git then handles itself: a
// built-in or a git-<name> program, an unknown word, a shell alias ("!..."), and the alias
// git refuses (empty, recursive, looping, unsplittable, or changing the environment).
// A built-in's name costs nothing: git never reads it as an alias.
std::optional<GuardedExpansion> expandGuardedAlias(const git::Runner& runner, const std::vector<std::string>& args);

}  // namespace qel::cmd
