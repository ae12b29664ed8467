// Temporary folders on POSIX systems: made by mkdtemp (mode 0700), their entries tracked so
// that a signal or an exit that ends the process first still removes them.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {

Result<TempFolder> TempFolder::create(std::string_view pattern) {
  std::string name = joinPath(tempDir(), std::string(pattern));
  if (name.empty() || name.back() != '*') return base::fail("a temporary folder's pattern ends in *");
  name.pop_back();
  name += "XXXXXX";
  // Tracked before it exists, so that no signal finds it made and not yet tracked.
  posix::trackFile(name);
  std::string made = name;
  if (::mkdtemp(made.data()) == nullptr) {
    const int err = errno;
    posix::untrackFile(name);
    return base::fail(posix::systemError("mkdtemp", name, err));
  }
  posix::untrackFile(name);
  posix::trackFile(made);
  return TempFolder(std::move(made));
}

Status TempFolder::track(const std::string& entry) {
  posix::trackFile(entry);
  entries_.push_back(entry);
  return base::ok();
}

Result<std::string> TempFolder::addProgram(const std::string& program, const std::string& name) {
  const std::string entry = joinPath(path_, name);
  TRY(track(entry));
  TRY(createSymlink(program, entry));
  return entry;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  for (const std::string& entry : entries_) {
    ::unlink(entry.c_str());
    posix::untrackFile(entry);
  }
  ::rmdir(path_.c_str());
  posix::untrackFile(path_);
}

}  // namespace qel::platform
