// Running a command tree: choosing the command from the arguments, parsing its flags,
// running checks, hooks and handler, and reporting a failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"

namespace qel::cli {

struct Choice {
  CommandNode* command;
  std::vector<std::string> args;  // what the chosen command receives
  size_t leading = 0;             // how many of args stood before the choosing word
};

// Position of the word naming the sub-command in a command line of git's: the options
// before it are read with git's own arity (git -c a=b commit, git --no-pager push);
// nothing when git ends its option reading first (an option it answers itself or does
// not know) or no word follows.
std::optional<size_t> gitCommandWordIndex(const std::vector<std::string>& args);

// The command the arguments select, starting at root. At each level the arguments are
// scanned from the left: "--" ends the scan; an argument starting with "--" without "=",
// and any two-character argument starting with "-", are options taking the next argument
// as their value; other arguments starting with "-" are skipped alone. The first remaining
// argument, when it names a sub-command (or alias), selects it, and the sub-command gets
// every argument but that word; otherwise the current command gets them all.
Choice chooseCommand(CommandNode& root, std::vector<std::string> args);

// Adds the parser's own "help" and "completion" commands to a root that has sub-commands
// (each only when the root has no sub-command of that name yet). Safe to call twice.
void addDefaultCommands(CommandNode& root);

// Runs the tree with the arguments after the program name. On failure writes
// "Error: <message>" and the failed command's usage text to streams.err and returns the
// error; a command's own outcome (base::Error::asOutcome) is returned without a word. Refuses to run (ending the process) when started from the desktop shell.
base::Status execute(CommandNode& root, const std::vector<std::string>& args,
                     const Streams& streams = Streams::standard());

}  // namespace qel::cli
