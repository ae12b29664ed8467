// The fish completion script: a function that walks the command line the way the parser
// chooses a command and prints the node reached, and one complete line per word and flag.
#include <fmt/format.h>

#include "cli/completion_model.hpp"

namespace qel::cli::completion {
namespace {

// There is no default arm: for a pair without an edge the generated function prints nothing, and
// the walk takes the empty result as a word that is no sub-command.
std::string childCases(const std::vector<Node>& nodes) {
  std::string text;
  for (const Node& node : nodes) {
    for (const Edge& edge : node.edges) {
      // Node and word form one key, joined by a blank just as the switch joins them: an edge
      // "help" from node 0 to node 3 becomes the case '0 help' printing 3. Aliases have edges too,
      // so the walk follows them.
      text += fmt::format("        case {}\n            echo {}\n", quoteFish(fmt::format("{} {}", node.id, edge.word)),
                          edge.child);
    }
  }
  return text;
}

std::string completeLines(const std::vector<Node>& nodes, const std::string& fn, const std::string& command) {
  std::string text;
  for (const Node& node : nodes) {
    // For node 4 this holds only while the walk prints exactly 4; "4+" and "none" fail it, which
    // ends the offer of sub-commands.
    std::string condition = quoteFish(fmt::format("test (__{}_node) = {}", fn, node.id));
    // Flags stay on offer in both states of a node, so 4 and "4+" both pass, while "none" matches
    // neither.
    std::string flagCondition = quoteFish(fmt::format("contains -- (__{}_node) {} {}+", fn, node.id, node.id));
    // Only the names are offered, not the aliases, and -f keeps file names out of the list while a
    // sub-command may follow.
    for (const CommandNode* child : node.children) {
      text += fmt::format("complete -c {} -n {} -f -a {} -d {}\n", command, condition, quoteFish(child->name()),
                          quoteFish(child->Short));
    }
    for (const Flag* flag : node.flags) {
      std::string shorthand = flag->Shorthand ? fmt::format(" -s {}", flag->Shorthand) : std::string();
      // -r tells fish that the option needs a value, so truth-value flags go without it. A text
      // flag "out" with shorthand o gets -s o, -l with its name, and -r; fish adds the dashes
      // itself.
      text += fmt::format("complete -c {} -n {}{} -l {} -d {}{}\n", command, flagCondition, shorthand,
                          quoteFish(flag->Name), quoteFish(flag->Help), flag->IsBool ? "" : " -r");
    }
  }
  return text;
}

}  // namespace

std::string fishScript(const CommandNode& root) {
  auto nodes = flatten(root);
  std::string fn = functionStem(root);
  std::string command = quoteFish(calledName(root));
  // The tests in the walk run from narrow to wide: "--" and --*=* also match --*, which would make
  // the next word an option's value. The x before $word stops test from reading a word as one of
  // its own operators. The complete lines come last and bring their own newlines; a literal brace
  // added to this text would have to be doubled for fmt.
  return fmt::format(
      R"(# fish completion for {name}
# Load in the current shell with: {name} completion fish | source

# The node reached from node $argv[1] by the word $argv[2]; nothing when none.
function __{fn}_child
    switch "$argv[1] $argv[2]"
{children}    end
end

# The node the words before the cursor lead to: its number while a sub-command may follow,
# the number and "+" after a word that is none (only flags may follow), "none" after "--"
# or when the word being completed is an option's value.
function __{fn}_node
    set -l node 0
    set -l skip 0
    set -l settled 0
    # string match rather than switch: a word such as --help must never be read as an
    # option of the matching command itself.
    for word in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
        else if test "x$word" = x--
            echo none
            return
        else if string match -q -- '--*=*' $word
            continue
        else if string match -q -- '--*' $word; or string match -q -- '-?' $word
            set skip 1
        else if string match -q -- '-*' $word
            continue
        else if test $settled = 0
            set -l next (__{fn}_child $node $word)
            if test -z "$next"
                set settled 1
            else
                set node $next
            end
        end
    end
    if test $skip = 1
        # the word being completed is the value of the option before it
        echo none
    else if test $settled = 1
        echo $node+
    else
        echo $node
    end
end

{lines})",
      fmt::arg("name", calledName(root)), fmt::arg("fn", fn), fmt::arg("children", childCases(nodes)),
      fmt::arg("lines", completeLines(nodes, fn, command)));
}

}  // namespace qel::cli::completion
