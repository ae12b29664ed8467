// Putting the user's bin folder first on the search path of later login shells on POSIX
// systems: one marked line in ~/.profile, written once.
#include "platform/platform.hpp"

namespace qel::platform {
namespace {

constexpr std::string_view kMarker = " # added by qel";

std::string profileLine(const std::string& home, const std::string& homeBin) {
  // The usual folder is written the way a person would write it; any other is quoted so
  // that the shell takes its name literally.
  if (cleanPath(homeBin) == joinPath(home, "bin")) return "export PATH=\"$HOME/bin:$PATH\"" + std::string(kMarker);
  return "export PATH=" + posixSingleQuoted(homeBin) + ":\"$PATH\"" + std::string(kMarker);
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The profile with exactly one marked line, the given one: an older marked line is
// replaced in place, otherwise the line is appended.
std::string withLine(const std::string& profile, const std::string& line) {
  std::string out;
  bool placed = false;
  size_t start = 0;
  while (start < profile.size()) {
    size_t end = profile.find('\n', start);
    size_t next = end == std::string::npos ? profile.size() : end + 1;
    std::string_view current(profile.data() + start, (end == std::string::npos ? profile.size() : end) - start);
    if (endsWith(current, kMarker)) {
      if (!placed) out += line + "\n";
      placed = true;
    } else {
      out.append(current);
      out += '\n';
    }
    start = next;
  }
  if (!placed) out += line + "\n";
  return out;
}

}  // namespace

Status insertHomeBinPath(const std::string& homeBin) {
  TRY_ASSIGN(std::string home, homeDir());
  std::string profile = joinPath(home, ".profile");
  std::string content;
  int mode = 0644;
  if (exists(profile)) {
    TRY_ASSIGN(content, readFile(profile));
    TRY_ASSIGN(mode, fileMode(profile));
  }
  std::string updated = withLine(content, profileLine(home, homeBin));
  if (updated == content) return base::ok();
  return writeFileAtomic(profile, updated, mode);
}

}  // namespace qel::platform
