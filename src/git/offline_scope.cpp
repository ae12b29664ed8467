#include "git/offline_scope.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "base/text.hpp"
#include "platform/platform.hpp"

namespace qel::git {
namespace {

// A configuration file larger than this is left to git: reading it would cost more than
// the git process it saves.
constexpr size_t kMaxConfigFile = size_t{256} << 10;

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A url or pushurl line whose value git would unquote or unescape, or continue on the next
// line: the URL git reads is not the one written, so the text proves nothing.
bool hasUnplainUrlValue(std::string_view lowerText) {
  size_t start = 0;
  while (start < lowerText.size()) {
    size_t end = lowerText.find('\n', start);
    if (end == std::string_view::npos) end = lowerText.size();
    std::string_view line = lowerText.substr(start, end - start);
    start = end + 1;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = base::trimmed(line.substr(0, equals));
    if (key.find("url") == std::string_view::npos) continue;
    if (line.find_first_of("\"\\%", equals) != std::string_view::npos) return true;
  }
  return false;
}

#ifndef _WIN32
// Anything in the environment that adds settings git reads, or moves the repository away
// from where the search finds it, leaves the answer to git. A ceiling or a file-system
// boundary only stops git's search earlier than ours: a repository git would not find has
// no remotes for git either.
bool environmentMayRedirect() {
  static constexpr std::array kRedirecting = {"GIT_DIR",    "GIT_WORK_TREE",         "GIT_COMMON_DIR",
                                              "GIT_CONFIG", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"};
  for (const std::string& entry : platform::environment()) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    for (const char* redirecting : kRedirecting) {
      if (platform::envNamesEqual(name, redirecting)) return true;
    }
  }
  return false;
}

bool looksLikeGitDir(const std::string& dir) {
  return platform::isRegularFile(platform::joinPath(dir, "HEAD")) &&
         platform::isDirectory(platform::joinPath(dir, "objects")) &&
         platform::isDirectory(platform::joinPath(dir, "refs"));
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

// Every file git may read for its settings; reading one more than git does only makes the
// answer more careful (GIT_CONFIG_NOSYSTEM is left aside for that reason).
std::vector<std::string> configFiles(const std::string& gitDir, const std::string& home, const std::string& gitPath) {
  std::vector<std::string> files = {"/etc/gitconfig"};
  const std::string prefix = platform::dirName(platform::dirName(gitPath));
  files.push_back(platform::joinPath(prefix, "etc/gitconfig"));
  files.push_back(platform::joinPath(home, ".gitconfig"));
  const std::optional<std::string> xdg = platform::getEnv("XDG_CONFIG_HOME");
  files.push_back(xdg && !xdg->empty() ? platform::joinPath(*xdg, "git/config")
                                       : platform::joinPath(home, ".config/git/config"));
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

#endif

}  // namespace

bool configTextProvesOff(std::string_view text, const std::vector<std::string>& hosts) {
  const std::string lower = lowered(text);
  if (lower.find("include") != std::string::npos || lower.find("insteadof") != std::string::npos) return false;
  for (const std::string& host : hosts) {
    if (!host.empty() && lower.find(lowered(host)) != std::string::npos) return false;
  }
  return !hasUnplainUrlValue(lower);
}

bool provablyOffServers(const std::vector<std::string>& hosts, const std::string& gitPath) {
#ifdef _WIN32
  // git for Windows reads configuration files beside its installation and in ProgramData.
  (void)hosts;
  (void)gitPath;
  return false;
#else
  if (gitPath.empty() || gitPath.front() != '/' || environmentMayRedirect()) return false;
  const base::Result<std::string> home = platform::homeDir();
  if (!home || home->empty()) return false;
  const std::optional<std::string> gitDir = plainGitDir();
  if (!gitDir) return false;
  for (const std::string& file : configFiles(*gitDir, *home, gitPath)) {
    if (!platform::exists(file)) continue;
    base::Result<std::string> text = platform::readRegularFile(file, kMaxConfigFile);
    if (!text || !configTextProvesOff(*text, hosts)) return false;
  }
  return true;
#endif
}

}  // namespace qel::git
