/*
 * Lower-cases each configuration file's text and searches it for signs that a remote could be on
 * one of the hosts. The overload taking a git path lays the files out and hands them to the other,
 * which puts each listed file through configTextProvesOff. The first doubtful file ends the walk
 * with false, so true needs every existing file to pass.
 */
#include "git/offline_scope.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/text.hpp"
#include "git/config_locations.hpp"
#include "git/plain_remote_settings.hpp"

namespace qel::git {
namespace {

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
    // Searching from the equals sign ignores quotes in a section header on the same line: [remote
    // "o"] url = x passes, url = "x" does not.
    if (line.find_first_of("\"\\%", equals) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool configTextProvesOff(std::string_view text, const std::vector<std::string>& hosts) {
  const std::string lower = lowered(text);
  if (mayIncludeOrRewrite(lower)) return false;
  for (const std::string& host : hosts) {
    // An empty host would be found in every text, so it is skipped; others match anywhere, even in
    // a comment or a longer name.
    if (!host.empty() && lower.find(lowered(host)) != std::string::npos) return false;
  }
  return !hasUnplainUrlValue(lower);
}

bool provablyOffServers(const std::vector<std::string>& hosts, ConfigTexts& files) {
  const PlainLayout& layout = files.layout();
  for (const std::string& path : configFiles(layout.gitDir, layout.home, files.gitPath())) {
    const ConfigFileText& file = files.file(path);
    // A missing file adds no settings, but one that exists without text proves nothing and gives
    // false.
    if (!file.exists) continue;
    if (!file.text || !configTextProvesOff(*file.text, hosts)) return false;
  }
  return true;
}

bool provablyOffServers(const std::vector<std::string>& hosts, const std::string& gitPath) {
  std::optional<ConfigTexts> files = ConfigTexts::of(gitPath);
  return files && provablyOffServers(hosts, *files);
}

}  // namespace qel::git
