#include "locate/git_choice.hpp"

#include <fmt/format.h>

#include "locate/path.hpp"
#include "platform/platform.hpp"

namespace qel::locate {
namespace {

bool hasFolder(const std::string& path) {
  return platform::isAbsolutePath(path) || path.find_first_of("/\\") != std::string::npos;
}

bool isSelf(const std::string& path, const std::string& self) { return platform::sameFile(path, self); }

// Another copy of the running program under git's name is no real git either; only a
// refusal asks, so reading both files costs an ordinary start nothing.
bool isCopyOfSelf(const std::string& path, const std::string& self) {
  auto mine = platform::readFile(self);
  auto theirs = platform::readFile(path);
  return mine && theirs && *mine == *theirs;
}

// What to write instead: the installer's own search for the real git, past any copy of
// the tool.
std::string suggestion(const std::string& self) {
  const std::string found =
      FindGitPathWhere(self, [&self](const std::string& path) { return !isCopyOfSelf(path, self); });
  if (found.empty()) {
    return fmt::format("the full path of the real git (no {} was found on the search path)", platform::exeName("git"));
  }
  return "the real git, " + found;
}

base::Error refusal(std::string text) { return base::Error(std::move(text)).asOutcome(); }

}  // namespace

base::Status refuseStartAsOwnGit(const std::string& configFile, const std::string& self) {
  auto marker = platform::getEnv(kHandOverVariable);
  if (!marker || marker->empty()) return base::ok();
  // The program a run of the marked path starts: the same look-up the run made.
  auto target = platform::lookPath(*marker);
  if (!target || !isSelf(*target, self)) return base::ok();
  return base::fail(refusal(fmt::format("{} was started as git but is qel itself: set git.path in {} to {}", *marker,
                                        configFile, suggestion(self))));
}

base::Result<std::string> checkedGit(const std::string& configured, const std::string& configFile,
                                     const std::string& self) {
  if (configured.empty()) {
    std::string found = FindGitPath(self);
    if (!found.empty()) return found;
    return base::fail(
        base::Error(fmt::format("git.path is not set in {} and no {} was found on the search path", configFile,
                                platform::exeName("git")))
            .withHint(fmt::format("Set git.path in {} to the full path of the real git:\n  git:\n    path: <full path of git>",
                                  configFile))
            .asOutcome());
  }
  // The program a run of git.path starts, found as the run finds it.
  auto target = platform::lookPath(configured);
  if (!target) {
    const char* why = !hasFolder(configured)       ? "which is not on the search path"
                      : platform::exists(configured) ? "which is not a program"
                                                     : "which does not exist";
    return base::fail(refusal(
        fmt::format("git.path in {} names {}, {}: set it to {}", configFile, configured, why, suggestion(self))));
  }
  if (isSelf(*target, self)) {
    return base::fail(refusal(fmt::format("git.path in {} names {}, which is qel itself: set it to {}", configFile,
                                          configured, suggestion(self))));
  }
  return configured;
}

void markHandOver(const std::string& gitPath) { platform::setEnv(kHandOverVariable, gitPath); }

}  // namespace qel::locate
