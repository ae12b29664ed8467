// git's aliases as git reads them: which words git never takes for an alias, the value of
// alias.<name>, and the splitting of that value into words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "git/runner.hpp"

namespace qel::git {

// Whether word names a command built into git (git 2.39's list). git runs a built-in
// without ever looking its name up as an alias, so for these words nothing is asked.
bool isBuiltinCommand(std::string_view word);

// git's split of an alias value into words: blanks separate them, single and double
// quotes group (neither kept), a backslash outside single quotes takes the next character
// as it is. An unclosed quote or a backslash at the end is an error, as it is for git.
base::Result<std::vector<std::string>> splitAliasValue(std::string_view value);

// alias.<name> as git reads it for the runner's command line (its leading -c, -C...
// count): the last value set, matched without regard to case; nothing when it is unset.
std::optional<std::string> lookUpAlias(const Runner& runner, const std::string& name);

// The commands git tries before an alias of the same name: its built-ins and every
// git-<name> program in its exec-path and on the search path.
base::Result<std::vector<std::string>> commandsBeforeAliases(const Runner& runner);

}  // namespace qel::git
