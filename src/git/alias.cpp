/*
 * Tells which words git runs before it would try an alias, reads an alias's value and cuts that
 * value into words. The built-in test is answered from a fixed table without running git, while
 * the alias value and the wider command list each take one git run through the caller's Runner.
 * Nothing is kept between calls, so a repeated question to git runs it again.
 */
#include "git/alias.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"

namespace qel::git {
namespace {

// git --list-cmds=builtins of git 2.39, in git's (sorted) order. A word missing here is
// only looked up; a newer git's own built-ins are confirmed by git before an alias counts.
constexpr std::array<std::string_view, 141> kBuiltins = {
    "add", "am", "annotate", "apply", "archive", "bisect--helper", "blame", "branch", "bugreport", "bundle",
    "cat-file", "check-attr", "check-ignore", "check-mailmap", "check-ref-format", "checkout", "checkout--worker",
    "checkout-index", "cherry", "cherry-pick", "clean", "clone", "column", "commit", "commit-graph", "commit-tree",
    "config", "count-objects", "credential", "credential-cache", "credential-cache--daemon", "credential-store",
    "describe", "diagnose", "diff", "diff-files", "diff-index", "diff-tree", "difftool", "env--helper",
    "fast-export", "fast-import", "fetch", "fetch-pack", "fmt-merge-msg", "for-each-ref", "for-each-repo",
    "format-patch", "fsck", "fsck-objects", "fsmonitor--daemon", "gc", "get-tar-commit-id", "grep", "hash-object",
    "help", "hook", "index-pack", "init", "init-db", "interpret-trailers", "log", "ls-files", "ls-remote", "ls-tree",
    "mailinfo", "mailsplit", "maintenance", "merge", "merge-base", "merge-file", "merge-index", "merge-ours",
    "merge-recursive", "merge-recursive-ours", "merge-recursive-theirs", "merge-subtree", "merge-tree", "mktag",
    "mktree", "multi-pack-index", "mv", "name-rev", "notes", "pack-objects", "pack-redundant", "pack-refs",
    "patch-id", "pickaxe", "prune", "prune-packed", "pull", "push", "range-diff", "read-tree", "rebase",
    "receive-pack", "reflog", "remote", "remote-ext", "remote-fd", "repack", "replace", "rerere", "reset", "restore",
    "rev-list", "rev-parse", "revert", "rm", "send-pack", "shortlog", "show", "show-branch", "show-index", "show-ref",
    "sparse-checkout", "stage", "stash", "status", "stripspace", "submodule--helper", "switch", "symbolic-ref",
    "tag", "unpack-file", "unpack-objects", "update-index", "update-ref", "update-server-info", "upload-archive",
    "upload-archive--writer", "upload-pack", "var", "verify-commit", "verify-pack", "verify-tag", "version",
    "whatchanged", "worktree", "write-tree"};
// The binary search in isBuiltinCommand needs sorted order; a word added out of place stops the
// build instead of being silently missed.
static_assert(std::is_sorted(kBuiltins.begin(), kBuiltins.end()));

// Cuts at each line feed and keeps a last line that has none. A closing line feed adds no empty
// line: "a\nb\n" gives "a" and "b".
std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool isBuiltinCommand(std::string_view word) { return std::binary_search(kBuiltins.begin(), kBuiltins.end(), word); }

base::Result<std::vector<std::string>> splitAliasValue(std::string_view value) {
  // Word by word as git's split_cmdline goes: a run of blanks ends a word and starts the
  // next, so blanks at either end make an empty word there, as they do for git.
  std::vector<std::string> words(1);
  // The quote character now open, or 0 outside quotes. Inside one kind of quote the other kind is
  // plain text, so "it's" in double quotes stays whole.
  char quote = 0;
  for (size_t at = 0; at < value.size();) {
    const char c = value[at];
    if (quote == 0 && base::isAsciiSpace(c)) {
      while (at < value.size() && base::isAsciiSpace(value[at])) ++at;
      words.emplace_back();
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
      ++at;
    } else if (c == quote) {
      // Closing a quote doesn't end the word: a"b c"d becomes the single word ab cd.
      quote = 0;
      ++at;
    } else if (c == '\\' && quote != '\'') {
      if (at + 1 >= value.size()) return base::fail("cmdline ends with \\");
      words.back() += value[at + 1];
      at += 2;
    } else {
      words.back() += c;
      ++at;
    }
  }
  if (quote != 0) return base::fail("unclosed quote");
  return words;
}

std::optional<std::string> lookUpAlias(const Runner& runner, const std::string& name) {
  OutputResult value = runner.Output("config", {"--get", "alias." + name});
  // git config --get fails for an unset key, so a failed run means no alias here, and its error is
  // not passed on.
  if (!value) return std::nullopt;
  return value.text;
}

base::Result<std::vector<std::string>> commandsBeforeAliases(const Runner& runner) {
  OutputResult listing = runner.Output("--list-cmds=builtins,main,others");
  // Unlike in lookUpAlias, a failed run is an error here, so the caller can tell it from an empty
  // list.
  if (!listing) return base::fail(listing.error());
  return outputLines(listing.text);
}

}  // namespace qel::git
