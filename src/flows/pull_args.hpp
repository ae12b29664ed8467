// Reading a raw `pull` command line the way git reads it, with git's own option table:
// whether it chooses between merging and rebasing, and its operands `[repository [refspec...]]`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qel::flows {

struct PullArgs {
  std::optional<std::string> repository;  // the repository operand
  std::vector<std::string> refspecs;      // the refspecs after it
  // -r, --rebase[=mode], --no-rebase or --ff-only: the line says how to integrate.
  bool choosesIntegration = false;
  // Why git will refuse the line; git reports it itself. Reading stopped there.
  std::optional<std::string> gitRefuses;
};

// Never fails and never changes the list: git later receives it as typed.
PullArgs parsePullArgs(const std::vector<std::string>& args);

}  // namespace qel::flows
