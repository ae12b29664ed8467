// Reading a raw `commit` command line for what git will commit: all tracked changes, named
// paths added to the staged content, named paths alone, the paths of a file, an amend.
// The line is read with git's own option table and parse-options rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qel::flows {

struct CommitArgs {
  // -q / --quiet: the command is asked to say only what matters.
  bool quiet = false;
  // -a / --all: every tracked change is staged first.
  bool autoStageAll = false;
  // -i / --include: the named paths are added to what is already staged.
  bool includeMode = false;
  // -o / --only: the named paths alone, over HEAD (what paths without -i mean anyway).
  bool onlyMode = false;
  // --interactive, -p / --patch: the user picks what is committed while git runs.
  bool interactive = false;
  // --amend: the commit replaces HEAD, so it is measured against HEAD's parent.
  bool amend = false;
  // The last --fixup's value; "reword:<commit>" records no change at all.
  std::optional<std::string> fixup;
  // --pathspec-from-file: the file (as typed, "-" for standard input) holding the paths.
  std::optional<std::string> pathspecFromFile;
  // --pathspec-file-nul: the file's paths are NUL-separated and taken literally.
  bool pathspecFileNul = false;
  // The arguments git reads as paths, in their order.
  std::vector<std::string> pathspec;
  // Why git will refuse the line (unknown or ambiguous option, missing value...); git
  // reports it itself. Reading stopped there.
  std::optional<std::string> gitRefuses;

  // --fixup=reword:<commit> changes only a message: the commit records HEAD's tree.
  bool rewordsOnly() const { return fixup && fixup->starts_with("reword:"); }
};

// Never fails and never changes the list: git later receives it as typed.
CommitArgs parseCommitArgs(const std::vector<std::string>& args);

}  // namespace qel::flows
