/*
 * Turns the command tree into shell completion scripts and adds the command that prints them.
 * flatten lists the tree as numbered nodes joined by edges, and further helpers give the words to
 * offer, the transitions and the quoting. completionScript picks the writer for one shell.
 * Flattening asks each command for all its children, so it also makes those that were still
 * waiting to be made.
 */
#include "cli/completion.hpp"

#include <fmt/format.h>

#include "cli/completion_model.hpp"

namespace qel::cli {
namespace completion {
namespace {

int addNode(const CommandNode& command, std::vector<Node>& nodes) {
  // The id is the node's index, parents before children: root 0, its first child 1, that child's
  // child 2. The vector may move during the recursion, so nodes[id] is looked up anew each time
  // and no reference is kept.
  int id = static_cast<int>(nodes.size());
  nodes.push_back(Node{id, &command, {}, {}, {}});
  if (!command.Unparsed) {
    for (const Flag& flag : command.flags().all()) nodes[id].flags.push_back(&flag);
  }
  // Held back until every child's name is in, so that where a name equals another child's alias
  // the name comes first; a shell case takes its first match.
  std::vector<Edge> aliases;
  for (const auto& child : command.commands()) {
    int childId = addNode(*child, nodes);
    nodes[id].children.push_back(child);
    nodes[id].edges.push_back(Edge{child->name(), childId});
    for (const auto& alias : child->Aliases) aliases.push_back(Edge{alias, childId});
  }
  nodes[id].edges.insert(nodes[id].edges.end(), aliases.begin(), aliases.end());
  return id;
}

}  // namespace

std::vector<Node> flatten(const CommandNode& root) {
  std::vector<Node> nodes;
  addNode(root, nodes);
  return nodes;
}

std::vector<Offer> offers(const Node& node, bool flags) {
  std::vector<Offer> result;
  if (!flags) {
    for (const CommandNode* child : node.children) result.push_back(Offer{child->name(), child->Short});
    return result;
  }
  for (const Flag* flag : node.flags) {
    result.push_back(Offer{"--" + flag->Name, flag->Help});
    if (flag->Shorthand) result.push_back(Offer{std::string("-") + flag->Shorthand, flag->Help});
  }
  return result;
}

std::string identifier(std::string_view name) {
  std::string id;
  // Works on bytes, so my-tool becomes my_tool and a letter of two UTF-8 bytes becomes two
  // underscores.
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id += plain ? c : '_';
  }
  return id;
}

std::string calledName(const CommandNode& root) { return root.CalledAs.empty() ? root.name() : root.CalledAs; }

std::string functionStem(const CommandNode& root) {
  return identifier(root.CalledAs.empty() ? root.name() : root.name() + "_" + root.CalledAs);
}

std::string childCases(const std::vector<Node>& nodes, std::string_view open) {
  std::string text;
  for (const Node& node : nodes) {
    for (const Edge& edge : node.edges) {
      // The node and the word make one key: going from node 0 to node 1 by plugin gives '0
      // plugin') REPLY=1 ;; after the opening text. Quoting makes the shell match the word
      // literally, not as a pattern.
      text += fmt::format("        {}{}) REPLY={} ;;\n", open, quotePosix(fmt::format("{} {}", node.id, edge.word)),
                          edge.child);
    }
  }
  return text;
}

std::string quotePosix(std::string_view text) {
  std::string quoted = "'";
  // Nothing can be escaped inside POSIX single quotes, so each quote closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string quoteFish(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // fish does read a backslash inside single quotes, so backslashes are escaped as well.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::string quotePowerShell(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace completion

std::string completionScript(const CommandNode& root, Shell shell) {
  switch (shell) {
    case Shell::Bash: return completion::bashScript(root);
    case Shell::Zsh: return completion::zshScript(root);
    case Shell::Fish: return completion::fishScript(root);
    case Shell::PowerShell: return completion::powerShellScript(root);
  }
  return {};
}

namespace {

std::unique_ptr<CommandNode> newCompletionCommand(const CommandNode& root) {
  auto group = std::make_unique<CommandNode>("completion", "Generate the autocompletion script for the specified shell");
  group->Long = fmt::format(
      "Generate the autocompletion script for {} for the specified shell.\n"
      "See each sub-command's help for how to load the script.",
      completion::calledName(root));
  struct Entry {
    const char* name;
    const char* label;
    const char* load;
    Shell shell;
  };
  const Entry entries[] = {
      {"bash", "bash", "source <({} completion bash)", Shell::Bash},
      {"zsh", "zsh", "source <({} completion zsh)   (after compinit)", Shell::Zsh},
      {"fish", "fish", "{} completion fish | source", Shell::Fish},
      {"powershell", "PowerShell", "{} completion powershell | Out-String | Invoke-Expression", Shell::PowerShell},
  };
  for (const Entry& entry : entries) {
    CommandNode& command = group->addCommand(entry.name, fmt::format("Generate the autocompletion script for {}", entry.label));
    command.Long = fmt::format("Generate the autocompletion script for {}. To load it in the current session:\n\n  {}",
                               entry.label, fmt::format(fmt::runtime(entry.load), completion::calledName(root)));
    command.Args = NoArgs();
    // Copied because entries is gone by the time the handler runs; the root is found again through
    // the context.
    Shell shell = entry.shell;
    command.Run = [shell](Context& ctx) -> base::Status {
      ctx.out().write(completionScript(ctx.command.root(), shell));
      return base::ok();
    };
  }
  return group;
}

}  // namespace

void addCompletionCommand(CommandNode& root) {
  // Call this after the program's own commands are added: one that already answers to completion
  // is kept, and a second call adds nothing.
  if (root.answersAmongCommands("completion")) return;
  root.addCommand({"completion"}, [&root] { return newCompletionCommand(root); });
}

}  // namespace qel::cli
