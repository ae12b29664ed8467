// Whether two paths lie on one mounted file system, for searches that, like git's, stop at
// a file-system boundary.
#pragma once

#include <string>

namespace qel::platform {

// True when both paths exist on one device (one volume on Windows).
bool sameDevice(const std::string& a, const std::string& b);

}  // namespace qel::platform
