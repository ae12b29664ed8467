// The search for the real git. The tool's own git sits ahead of it on the search path, so
// anything that is, or leads back to, the tool is passed over.
#include <filesystem>
#include <functional>
#include <optional>

#include "locate/path.hpp"
#include "platform/platform.hpp"

namespace qel::locate {
namespace {

// A relative entry names a different folder in every working folder; git found through
// one would be no fixed program, and a bare "git" would even be looked up again on the
// search path, finding the tool itself.
bool isAbsolute(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

bool sameFolder(const std::string& entry, const std::string& folder) {
  return entry == folder || platform::sameFile(entry, folder);
}

bool isProgram(const std::string& path) {
  return platform::isRegularFile(path) && platform::isExecutable(path);
}

// The user's bin folder, where the tool installs itself; none without a home folder (the
// path would then be relative, naming a different folder in every working folder, and
// might pass over the very folder that holds git).
std::optional<std::string> homeBinFolder() {
  if (!platform::homeDir()) return std::nullopt;
  return HomeBinPath();
}

}  // namespace

std::string FindGitPath() {
  return FindGitPathWhere([](const std::string&) { return true; });
}

std::string FindGitPathWhere(const std::function<bool(const std::string&)>& accept) {
  auto self = platform::executablePath();
  if (!self) return "";
  const std::string selfDir = platform::dirName(*self);
  const std::optional<std::string> homeBin = homeBinFolder();
  for (const auto& entry : BinPathList()) {
    if (!isAbsolute(entry) || sameFolder(entry, selfDir) || (homeBin && sameFolder(entry, *homeBin))) continue;
    std::string candidate = platform::joinPath(entry, platform::exeName("git"));
    if (isProgram(candidate) && !platform::sameFile(candidate, *self) && accept(candidate)) return candidate;
  }
  return "";
}

}  // namespace qel::locate
