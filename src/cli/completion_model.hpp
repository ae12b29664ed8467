// The command tree flattened for the completion script generators: one numbered node per
// command, with the words that lead to its sub-commands and the flags it parses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"

namespace qel::cli::completion {

struct Edge {
  std::string word;  // a sub-command's name or alias
  int child;         // the node it leads to
};

struct Node {
  int id;                     // the root is 0
  const CommandNode* command;
  std::vector<Edge> edges;    // names before aliases, in registration order
  std::vector<const CommandNode*> children;
  std::vector<const Flag*> flags;  // empty for unparsed commands
};

std::vector<Node> flatten(const CommandNode& root);

// A word the script offers at a node, with its description.
struct Offer {
  std::string word;
  std::string description;
};

// The sub-command names of the node, or its flags' spellings ("--name" and, when it has
// one, "-n"), in order.
std::vector<Offer> offers(const Node& node, bool flags);

// An identifier made from the root's name, for function names ("git-credential-qel"
// gives "git_credential_qel").
std::string identifier(std::string_view name);

// The program a completion script completes: the name the root is started under.
std::string calledName(const CommandNode& root);
// The stem of a script's function names, distinct per name the tree is started under, so
// the scripts of the tool and of its git personality can be loaded together.
std::string functionStem(const CommandNode& root);

// The arms of a POSIX-shell case statement on "$node $word" setting REPLY to the node the
// word leads to; open is "(" for zsh's parenthesised patterns.
std::string childCases(const std::vector<Node>& nodes, std::string_view open);

// Quoted literals: POSIX shells and zsh ('it'\''s'), fish ('it\'s'), PowerShell ('it''s').
std::string quotePosix(std::string_view text);
std::string quoteFish(std::string_view text);
std::string quotePowerShell(std::string_view text);

std::string bashScript(const CommandNode& root);
std::string zshScript(const CommandNode& root);
std::string fishScript(const CommandNode& root);
std::string powerShellScript(const CommandNode& root);

}  // namespace qel::cli::completion
