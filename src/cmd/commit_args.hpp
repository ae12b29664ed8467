// Reading a raw `commit` command line for what git will commit: all tracked changes,
// named paths added to the staged content, or named paths alone.
#pragma once

#include <string>
#include <vector>

namespace qel::cmd {

struct CommitArgs {
  // -a / --all: every tracked change is staged first.
  bool autoStageAll = false;
  // -i / --include: the named paths are added to what is already staged.
  bool includeMode = false;
  // --amend: the commit replaces HEAD, so it is measured against HEAD's parent.
  bool amend = false;
  // The arguments git reads as paths, in their order.
  std::vector<std::string> pathspec;
};

// Never fails and never changes the list: git later receives it as typed.
CommitArgs parseCommitArgs(const std::vector<std::string>& args);

}  // namespace qel::cmd
