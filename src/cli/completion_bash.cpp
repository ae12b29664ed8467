// The bash completion script: tables of the tree as case statements, and a function that
// walks COMP_WORDS the way the parser chooses a command.
#include <fmt/format.h>

#include "cli/completion_model.hpp"

namespace qel::cli::completion {
namespace {

// A node with something to offer gets one arm. A node without gets none and ends in the template's
// "*) REPLY= ;;", which the completing function reads as nothing to offer.
std::string wordTable(const std::vector<Node>& nodes, bool flags) {
  std::string text;
  for (const Node& node : nodes) {
    std::string words;
    for (const Offer& offer : offers(node, flags)) words += (words.empty() ? "" : " ") + offer.word;
    // The list is quoted as a whole so that it stays a single assignment: node 0 with the words a
    // and b gives 0) REPLY='a b' ;;. compgen -W splits it into words again later.
    if (!words.empty()) text += fmt::format("        {}) REPLY={} ;;\n", node.id, quotePosix(words));
  }
  return text;
}

// Under git's name the tree adds only a few words to git's; once git's own completion is
// loaded, everything but those words is left to it.
std::string delegation(const CommandNode& root) {
  // Under another name the result is empty and the {delegate} placeholder simply vanishes. fmt
  // does not scan its arguments for placeholders, so the shell braces in this text stay single,
  // unlike those in the template.
  if (root.CalledAs != "git") return {};
  return std::string(
      "    if declare -F __git_wrap__git_main >/dev/null; then\n"
      "        case \"${COMP_WORDS[1]}\" in\n"
      "            completion) ;;\n"
      "            *) __git_wrap__git_main; return ;;\n"
      "        esac\n"
      "    fi\n");
}

}  // namespace

std::string bashScript(const CommandNode& root) {
  std::string fn = functionStem(root);
  auto nodes = flatten(root);
  // Literal shell braces are doubled for fmt, and the table placeholders stand at column zero
  // because each arm brings its own indentation and newline. The helpers answer through REPLY,
  // which the completing function declares local, so no subshell is needed. The option arms follow
  // commandWordIndex and depend on their order: for "--out=x sub", --*=* has to match before --*,
  // or sub would be swallowed as a value.
  return fmt::format(
      R"(# bash completion for {name}
# Load in the current shell with: source <({name} completion bash)

# The node reached from node $1 by the word $2, or empty.
__{fn}_child() {{
    case "$1 $2" in
{children}        *) REPLY= ;;
    esac
}}

# The sub-command names of node $1.
__{fn}_commands() {{
    case "$1" in
{commands}        *) REPLY= ;;
    esac
}}

# The flags of node $1.
__{fn}_flags() {{
    case "$1" in
{flags}        *) REPLY= ;;
    esac
}}

_{fn}_complete() {{
    local cur="${{COMP_WORDS[COMP_CWORD]}}" node=0 skip=0 settled=0 word i REPLY
    COMPREPLY=()
{delegate}    for ((i = 1; i < COMP_CWORD; i++)); do
        word="${{COMP_WORDS[i]}}"
        if ((skip)); then skip=0; continue; fi
        case "$word" in
            --) settled=2; break ;;
            --*=*) continue ;;
            --* | -?) skip=1; continue ;;
            -*) continue ;;
        esac
        ((settled)) && continue
        __{fn}_child "$node" "$word"
        if [[ -z "$REPLY" ]]; then settled=1; else node="$REPLY"; fi
    done
    # settled: 1 after a word that is no sub-command (only flags may follow), 2 after "--";
    # skip: the word being completed is the value of the option before it.
    if ((settled == 2 || skip)); then
        REPLY=
    elif [[ "$cur" == -* ]]; then
        __{fn}_flags "$node"
    elif ((settled)); then
        REPLY=
    else
        __{fn}_commands "$node"
    fi
    [[ -n "$REPLY" ]] && COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
    return 0
}}

complete -o default -F _{fn}_complete {quotedName}
)",
      fmt::arg("name", calledName(root)), fmt::arg("fn", fn), fmt::arg("delegate", delegation(root)), fmt::arg("children", childCases(nodes, "")),
      fmt::arg("commands", wordTable(nodes, false)), fmt::arg("flags", wordTable(nodes, true)),
      fmt::arg("quotedName", quotePosix(calledName(root))));
}

}  // namespace qel::cli::completion
