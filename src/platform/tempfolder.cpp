// The parts of temporary folders that are the same on every system.
#include <utility>

#include "platform/platform.hpp"

namespace qel::platform {

TempFolder::TempFolder(TempFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), entries_(std::exchange(other.entries_, {})) {}

Result<std::string> TempFolder::addFile(const std::string& name, std::string_view data) {
  const std::string entry = joinPath(path_, name);
  TRY(track(entry));
  TRY(writeFile(entry, data, 0600));
  return entry;
}

std::string TempFolder::reserve(const std::string& name) {
  const std::string entry = joinPath(path_, name);
  (void)track(entry);
  return entry;
}

}  // namespace qel::platform
