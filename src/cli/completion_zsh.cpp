// The zsh completion script: the tree as case statements, and a completion function that
// walks $words the way the parser chooses a command and offers names through _describe.
#include <fmt/format.h>

#include "cli/completion_model.hpp"

namespace qel::cli::completion {
namespace {

// "name:description" with the colons of the name escaped, as _describe reads it.
std::string describeItem(std::string_view word, std::string_view description) {
  std::string item;
  for (char c : word) {
    // An unescaped colon ends the name, so a:b described as "text" becomes a\:b:text. Colons in
    // the description need no escape, since the name has ended by then.
    if (c == ':') item += '\\';
    item += c;
  }
  // Quoting comes last and covers the whole item, which keeps the backslashes literal and a
  // description with blanks a single array element. Without a description no separator is written.
  return quotePosix(description.empty() ? item : item + ":" + std::string(description));
}

std::string itemTable(const std::vector<Node>& nodes, bool flags) {
  std::string text;
  for (const Node& node : nodes) {
    std::string items;
    for (const Offer& offer : offers(node, flags)) items += " " + describeItem(offer.word, offer.description);
    // Each item brings its own leading blank, so two items give reply=( 'a:x' 'b:y' ). Nodes
    // without offers fall to the (*) arm, which empties reply; the completing function then goes
    // on to _files.
    if (!items.empty()) text += fmt::format("        ({}) reply=({} ) ;;\n", node.id, items);
  }
  return text;
}

}  // namespace

std::string zshScript(const CommandNode& root) {
  auto nodes = flatten(root);
  // The #compdef line has to stay first for compinit to find it. The walk starts at 2 because zsh
  // arrays count from 1 and the first word is the program. REPLY and reply are local to the
  // completing function, and the helpers fill them through dynamic scope. The ending serves two
  // ways of loading: autoloaded, the file's body runs as the function itself and must call the new
  // definition at once; sourced, it only registers it with compdef.
  return fmt::format(
      R"(#compdef {name}
# zsh completion for {name}
# Load in the current shell (after compinit) with: source <({name} completion zsh)

# The node reached from node $1 by the word $2, or empty.
__{fn}_child() {{
    case "$1 $2" in
{children}        (*) REPLY= ;;
    esac
}}

# The sub-commands of node $1 with their descriptions.
__{fn}_commands() {{
    case "$1" in
{commands}        (*) reply=() ;;
    esac
}}

# The flags of node $1 with their help texts.
__{fn}_flags() {{
    case "$1" in
{flags}        (*) reply=() ;;
    esac
}}

_{fn}() {{
    local node=0 skip=0 settled=0 word i REPLY
    local -a reply
    for ((i = 2; i < CURRENT; i++)); do
        word=${{words[i]}}
        if ((skip)); then skip=0; continue; fi
        case $word in
            (--) settled=2; break ;;
            (--*=*) continue ;;
            (--*|-?) skip=1; continue ;;
            (-*) continue ;;
        esac
        ((settled)) && continue
        __{fn}_child $node $word
        if [[ -z $REPLY ]]; then settled=1; else node=$REPLY; fi
    done
    # settled: 1 after a word that is no sub-command (only flags may follow), 2 after "--";
    # skip: the word being completed is the value of the option before it.
    if ((settled == 2 || skip)); then
        :
    elif [[ $PREFIX == -* ]]; then
        __{fn}_flags $node
        ((${{#reply}})) && _describe -t options 'flag' reply && return
    elif ((settled == 0)); then
        __{fn}_commands $node
        ((${{#reply}})) && _describe -t commands 'command' reply && return
    fi
    _files
}}

if [[ $funcstack[1] == _{fn} ]]; then
    _{fn} "$@"
else
    compdef _{fn} {quotedName}
fi
)",
      fmt::arg("name", calledName(root)), fmt::arg("fn", functionStem(root)),
      fmt::arg("quotedName", quotePosix(calledName(root))), fmt::arg("children", childCases(nodes, "(")),
      fmt::arg("commands", itemTable(nodes, false)), fmt::arg("flags", itemTable(nodes, true)));
}

}  // namespace qel::cli::completion
