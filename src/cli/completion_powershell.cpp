// The PowerShell completion script: an argument completer holding the tree as hash tables
// and walking the command's elements the way the parser chooses a command.
#include <fmt/format.h>

#include "cli/completion_model.hpp"

namespace qel::cli::completion {
namespace {

// The word stands in for a missing description because CompletionResult throws on an empty
// tooltip. The doubled braces come out as the single ones of a PowerShell hash table.
std::string entry(std::string_view word, std::string_view description) {
  return fmt::format("[pscustomobject]@{{ Word = {}; Tip = {} }}", quotePowerShell(word),
                     quotePowerShell(description.empty() ? word : description));
}

// These are assignments into the $children dictionary rather than entries of a hash literal: the
// dictionary compares ordinally, while a literal @{} ignores case and would let "Help" lead where
// "help" does. An edge "help" from node 0 to node 3 gives $children['0 help'] = '3', a string like
// $node itself.
std::string childTable(const std::vector<Node>& nodes) {
  std::string text;
  for (const Node& node : nodes) {
    for (const Edge& edge : node.edges) {
      text += fmt::format("    $children[{}] = '{}'\n", quotePowerShell(fmt::format("{} {}", node.id, edge.word)),
                          edge.child);
    }
  }
  return text;
}

std::string wordTable(const std::vector<Node>& nodes, bool flags) {
  std::string text;
  for (const Node& node : nodes) {
    auto entries = offers(node, flags);
    // A node left out of the table looks up as $null, and the candidate loop then has nothing to
    // run over.
    if (entries.empty()) continue;
    // The key is quoted because $node holds a string; a bare 0 would be an integer key that the
    // string '0' does not find. @( ) keeps even a single entry an array.
    text += fmt::format("        '{}' = @(\n", node.id);
    for (const Offer& offer : entries) text += "            " + entry(offer.word, offer.description) + "\n";
    text += "        )\n";
  }
  return text;
}

}  // namespace

std::string powerShellScript(const CommandNode& root) {
  auto nodes = flatten(root);
  // Script braces are doubled for fmt. Only elements ending before the cursor are walked, so the
  // word being typed is left out: in "qel he" with the cursor at 6, "he" ends at 6 and is dropped,
  // but after a further blank the cursor is at 7 and "he" counts. The order of the option tests
  // matters as well: the one for "=" precedes the general "--" test, so that "--out=x" does not
  // consume the word after it.
  return fmt::format(
      R"(# PowerShell completion for {name}
# Load in the current session with: {name} completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName {quotedName} -ScriptBlock {{
    param($wordToComplete, $commandAst, $cursorPosition)
    if ($null -eq $wordToComplete) {{ $wordToComplete = '' }}

    # The node reached from a node by a word (key: node, blank, word).
    $children = [System.Collections.Generic.Dictionary[string, string]]::new([System.StringComparer]::Ordinal)
{children}    $commands = @{{
{commands}    }}
    $flags = @{{
{flags}    }}

    # settled: 1 after a word that is no sub-command (only flags may follow), 2 after "--";
    # skip: the word being completed is the value of the option before it.
    $node = '0'
    $skip = $false
    $settled = 0
    $elements = @($commandAst.CommandElements | Where-Object {{ $_.Extent.EndOffset -lt $cursorPosition }})
    foreach ($element in ($elements | Select-Object -Skip 1)) {{
        $word = $element.Extent.Text
        if ($skip) {{ $skip = $false; continue }}
        if ($word -ceq '--') {{ $settled = 2; break }}
        if ($word.StartsWith('--') -and $word.Contains('=')) {{ continue }}
        if ($word.StartsWith('--') -or ($word.Length -eq 2 -and $word.StartsWith('-'))) {{ $skip = $true; continue }}
        if ($word.StartsWith('-')) {{ continue }}
        if ($settled) {{ continue }}
        $next = $null
        if ($children.TryGetValue("$node $word", [ref]$next)) {{ $node = $next }} else {{ $settled = 1 }}
    }}

    $pool = @()
    if ($settled -eq 2 -or $skip) {{
        return
    }} elseif ($wordToComplete.StartsWith('-')) {{
        $pool = $flags[$node]
    }} elseif ($settled -eq 0) {{
        $pool = $commands[$node]
    }}
    $type = if ($wordToComplete.StartsWith('-')) {{ 'ParameterName' }} else {{ 'ParameterValue' }}
    foreach ($candidate in $pool) {{
        if ($candidate.Word.StartsWith($wordToComplete, [System.StringComparison]::Ordinal)) {{
            [System.Management.Automation.CompletionResult]::new($candidate.Word, $candidate.Word, $type, $candidate.Tip)
        }}
    }}
}}
)",
      fmt::arg("name", calledName(root)), fmt::arg("quotedName", quotePowerShell(calledName(root))),
      fmt::arg("children", childTable(nodes)), fmt::arg("commands", wordTable(nodes, false)),
      fmt::arg("flags", wordTable(nodes, true)));
}

}  // namespace qel::cli::completion
