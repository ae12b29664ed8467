// Putting the user's bin folder first on the search path of later login shells on POSIX
// systems: one marked line in the login shell's profile, written once.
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

// bash reads the first of these that exists at login and no other; every other login
// shell reads ~/.profile.
std::string loginProfile(const std::string& home) {
  for (const char* name : {".bash_profile", ".bash_login"}) {
    std::string file = joinPath(home, name);
    if (exists(file)) return file;
  }
  return joinPath(home, ".profile");
}

}  // namespace

Status canInsertHomeBinPath() { return base::ok(); }

Result<SearchPathChange> insertHomeBinPath(const std::string& homeBin) {
  TRY_ASSIGN(std::string home, homeDir());
  std::string profile = loginProfile(home);
  std::string content;
  int mode = 0644;
  if (exists(profile)) {
    TRY_ASSIGN(content, readFile(profile));
    TRY_ASSIGN(mode, fileMode(profile));
  }
  SearchPathChange change{profile, "in login shells started from now on (log in again, or run: . " +
                                       posixSingleQuoted(profile) + ")"};
  std::string updated = withLine(content, profileLine(home, homeBin));
  if (updated == content) return change;
  TRY(writeFileAtomic(profile, updated, mode));
  return change;
}

}  // namespace qel::platform
