// Putting a new program in the place of a running one, where the systems differ: POSIX
// systems replace a running program's file under its name, Windows only renames it.
#pragma once

#include <string>

#include "base/error.hpp"

namespace qel::platform {

// Whether a running program's file can be replaced under its name (POSIX systems); on
// Windows it can only be renamed, and no other name of it removed, while it runs.
bool runningProgramReplaceable();

// Renames target to aside and replacement to target, and target back when the second
// rename fails; aside is kept. Shielded from console interrupts as replaceFile is.
base::Status renameAsideAndReplace(const std::string& replacement, const std::string& target,
                                   const std::string& aside);

}  // namespace qel::platform
