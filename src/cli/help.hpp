// The help and usage texts of commands and the parser's own "help" command.
#pragma once

#include <string>

#include "cli/command.hpp"
#include "platform/platform.hpp"

namespace qel::cli {

// Usage line(s), aliases, sub-commands with their short texts, and flags (parsed commands).
std::string usageText(const Command& command);

// The long (or else short) description, a blank line, then the usage text.
std::string helpText(const Command& command);

void printHelp(const Command& command, platform::OutputStream& out);

// Adds "help [command]" to root unless the root already has a sub-command answering to
// "help" (a tree may bring its own).
void addHelpCommand(Command& root);

}  // namespace qel::cli
