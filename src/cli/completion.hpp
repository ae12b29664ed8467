// Shell completion scripts generated from a command tree, and the parser's own
// "completion" command that prints them.
#pragma once

#include <string>

#include "cli/command.hpp"

namespace qel::cli {

enum class Shell { Bash, Zsh, Fish, PowerShell };

// A self-contained script completing the tree's command names, aliases and flags for the
// root's name; it never calls back into the program.
std::string completionScript(const CommandNode& root, Shell shell);

// Adds "completion" with one sub-command per shell to root, unless root already has a
// sub-command answering to "completion".
void addCompletionCommand(CommandNode& root);

}  // namespace qel::cli
