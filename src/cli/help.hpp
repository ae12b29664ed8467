// The help and usage texts of commands and the parser's own "help" command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "platform/platform.hpp"

namespace qel::cli {

// Usage line(s), aliases, sub-commands with their short texts, and flags (parsed commands).
std::string usageText(const CommandNode& command);

// The long (or else short) description, a blank line, then the usage text.
std::string helpText(const CommandNode& command);

void printHelp(const CommandNode& command, platform::OutputStream& out);

// Adds "help [command]" to root unless the root already has a sub-command answering to
// "help" (a tree may bring its own).
void addHelpCommand(CommandNode& root);

// The sub-commands of root whose names are close to word (a typing slip: a letter
// missing, added, changed or two swapped), the closest first; none when word names one.
std::vector<std::string> similarCommands(const CommandNode& root, std::string_view word);

// The number of single-letter edits (insertions, deletions, changes and swaps of two
// neighbours) that turn a into b.
size_t editDistance(std::string_view a, std::string_view b);

}  // namespace qel::cli
