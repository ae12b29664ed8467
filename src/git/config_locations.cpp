#include "git/config_locations.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/devices.hpp"
#include "platform/platform.hpp"

namespace qel::git {
namespace {

// The absolute entries of GIT_CEILING_DIRECTORIES: git passes over the others.
std::vector<std::string> ceilingDirs() {
  std::vector<std::string> dirs;
  const std::string list = platform::getEnv("GIT_CEILING_DIRECTORIES").value_or("");
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(platform::kPathListSeparator, start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    if (platform::isAbsolutePath(entry)) dirs.push_back(std::move(entry));
    start = end + 1;
  }
  return dirs;
}

std::string xdgConfigFile(const std::string& home) {
  const std::optional<std::string> xdg = platform::getEnv("XDG_CONFIG_HOME");
  return xdg && !xdg->empty() ? platform::joinPath(*xdg, "git/config") : platform::joinPath(home, ".config/git/config");
}

bool looksLikeGitDir(const std::string& dir) {
  return platform::isRegularFile(platform::joinPath(dir, "HEAD")) &&
         platform::isDirectory(platform::joinPath(dir, "objects")) &&
         platform::isDirectory(platform::joinPath(dir, "refs"));
}

// Anything in the environment that adds settings git reads, or moves the repository away
// from where the search finds it, leaves the answer to git.
bool environmentMayRedirect() {
  static constexpr std::array kRedirecting = {"GIT_DIR",    "GIT_WORK_TREE",         "GIT_COMMON_DIR",
                                              "GIT_CONFIG", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"};
  // Set at all counts, even when empty: what git makes of an empty one is for git to say.
  return std::any_of(kRedirecting.begin(), kRedirecting.end(),
                     [](const char* name) { return platform::getEnv(name).has_value(); });
}

// The repository's git folder when git would find it by the plain rule and it is an
// ordinary one; "" outside any repository; nothing when git's own search could end
// elsewhere (a ".git" file of a linked worktree or submodule, a bare repository, a folder
// named .git that git would pass over).
std::optional<std::string> plainGitDir() {
  std::string dir = platform::currentDir();
  if (dir.empty()) return std::nullopt;
  for (;;) {
    const std::string dotGit = platform::joinPath(dir, ".git");
    if (platform::exists(dotGit)) {
      if (!platform::isDirectory(dotGit) || !looksLikeGitDir(dotGit)) return std::nullopt;
      if (platform::exists(platform::joinPath(dotGit, "commondir"))) return std::nullopt;
      return dotGit;
    }
    if (looksLikeGitDir(dir)) return std::nullopt;
    std::string parent = platform::dirName(dir);
    if (parent == dir) return std::string();
    dir = std::move(parent);
  }
}

}  // namespace

std::optional<PlainLayout> plainLayout(const std::string& gitPath) {
  if (!platform::kGitConfigFilesKnown) return std::nullopt;
  if (!platform::isAbsolutePath(gitPath) || environmentMayRedirect()) return std::nullopt;
  const base::Result<std::string> home = platform::homeDir();
  if (!home || home->empty()) return std::nullopt;
  std::optional<std::string> gitDir = plainGitDir();
  if (!gitDir) return std::nullopt;
  return PlainLayout{std::move(*gitDir), *home};
}

bool searchReaches(const std::string& gitDir) {
  const std::string top = platform::dirName(gitDir);
  const std::vector<std::string> ceilings = ceilingDirs();
  // git compares each ceiling by its real path; comparing by identity of the folder needs
  // no path arithmetic and errs only towards stopping.
  for (std::string dir = platform::currentDir(); dir != top;) {
    std::string parent = platform::dirName(dir);
    if (parent == dir || !platform::sameDevice(parent, dir)) return false;
    for (const std::string& ceiling : ceilings) {
      if (platform::sameFile(parent, ceiling)) return false;
    }
    dir = std::move(parent);
  }
  return true;
}

std::vector<std::string> configFiles(const std::string& gitDir, const std::string& home, const std::string& gitPath) {
  std::vector<std::string> files = {"/etc/gitconfig"};
  const std::string prefix = platform::dirName(platform::dirName(gitPath));
  files.push_back(platform::joinPath(prefix, "etc/gitconfig"));
  files.push_back(platform::joinPath(home, ".gitconfig"));
  files.push_back(xdgConfigFile(home));
  for (const char* chosen : {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM"}) {
    const std::optional<std::string> file = platform::getEnv(chosen);
    if (file && !file->empty() && *file != "/dev/null") files.push_back(*file);
  }
  if (!gitDir.empty()) {
    files.push_back(platform::joinPath(gitDir, "config"));
    files.push_back(platform::joinPath(gitDir, "config.worktree"));
  }
  return files;
}

std::optional<std::vector<std::string>> orderedConfigFiles(const std::string& gitDir, const std::string& home) {
  std::vector<std::string> files;
  if (const std::optional<std::string> global = platform::getEnv("GIT_CONFIG_GLOBAL")) {
    if (global->empty() || global->front() == '~') return std::nullopt;
    if (*global != "/dev/null") files.push_back(*global);
  } else {
    files.push_back(xdgConfigFile(home));
    files.push_back(platform::joinPath(home, ".gitconfig"));
  }
  // config.worktree counts only when the repository turns it on; it stays among the files
  // that must hold no remote at all.
  if (!gitDir.empty()) files.push_back(platform::joinPath(gitDir, "config"));
  return files;
}

}  // namespace qel::git
