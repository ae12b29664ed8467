// Putting a new file in the place of another on POSIX systems: one rename, which replaces
// even a running program, so the target never goes missing; or two, where the old file
// is to be kept under another name.
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "platform/running_program.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {

Status replaceFile(const std::string& replacement, const std::string& target, const std::string& /*aside*/) {
  TRY(renameFile(replacement, target));
  // The rename itself reaches the disk with the folder.
  posix::UniqueFd folder(::open(dirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return base::ok();
}

bool runningProgramReplaceable() { return true; }

Status renameAsideAndReplace(const std::string& replacement, const std::string& target, const std::string& aside) {
  TRY(renameFile(target, aside));
  if (auto moved = renameFile(replacement, target); !moved) {
    (void)renameFile(aside, target);
    return moved;
  }
  return base::ok();
}

}  // namespace qel::platform
