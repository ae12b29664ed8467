// The index a `git commit -a` will record, prepared for the hooks that run before it, as
// git prepares its own before its pre-commit hook.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"

namespace qel::flows {

// A copy of the repository's index, beside it, with every change to a tracked file added;
// removed when the object goes. Without an index there is nothing tracked to add, and the
// hooks see the repository as it is.
class CommitAllIndex {
 public:
  static base::Result<CommitAllIndex> prepare(const git::Runner& runner);

  // GIT_INDEX_FILE naming the copy, for the hooks; empty without a copy.
  std::vector<std::string> environment() const;

 private:
  std::optional<platform::TempFile> file_;
};

}  // namespace qel::flows
