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

// The user's bin folder, where the tool installs itself; none without a home folder (the
// path would then be relative, naming a different folder in every working folder, and
// might pass over the very folder that holds git).
std::optional<std::string> homeBinFolder() {
  if (!platform::homeDir()) return std::nullopt;
  return HomeBinPath();
}

std::optional<platform::FileIdentity> identityOf(const std::optional<std::string>& path) {
  return path ? platform::fileIdentity(*path) : std::nullopt;
}

// What the search passes over, each asked about once: the folders the tool's own git lives
// in and the running executable itself. Every entry of the search path and every candidate
// is then asked about once, whatever its spelling.
class PassedOver {
 public:
  explicit PassedOver(const std::string& self)
      : selfDir_(platform::dirName(self)),
        homeBin_(homeBinFolder()),
        selfDirFile_(platform::fileIdentity(selfDir_)),
        homeBinFile_(identityOf(homeBin_)),
        selfFile_(platform::fileIdentity(self)) {}

  bool folder(const std::string& entry) const {
    if (entry == selfDir_ || entry == homeBin_) return true;
    auto file = platform::fileIdentity(entry);
    return file && (file == selfDirFile_ || file == homeBinFile_);
  }

  bool isSelf(const std::string& candidate) const {
    return selfFile_ && platform::fileIdentity(candidate) == selfFile_;
  }

 private:
  std::string selfDir_;
  std::optional<std::string> homeBin_;
  std::optional<platform::FileIdentity> selfDirFile_, homeBinFile_, selfFile_;
};

}  // namespace

std::string FindGitPath() {
  auto self = platform::executablePath();
  return self ? FindGitPath(*self) : "";
}

std::string FindGitPath(const std::string& self) {
  return FindGitPathWhere(self, [](const std::string&) { return true; });
}

std::string FindGitPathWhere(const std::string& self, const std::function<bool(const std::string&)>& accept) {
  if (self.empty()) return "";
  const PassedOver passedOver(self);
  for (const auto& entry : BinPathList()) {
    if (!isAbsolute(entry) || passedOver.folder(entry)) continue;
    std::string candidate = platform::joinPath(entry, platform::exeName("git"));
    if (platform::isExecutable(candidate) && !passedOver.isSelf(candidate) && accept(candidate)) return candidate;
  }
  return "";
}

}  // namespace qel::locate
