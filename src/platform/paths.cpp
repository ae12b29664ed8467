// Path text handling shared by every system.
#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace qel::platform {
namespace {

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

std::string cleanPath(std::string_view path) {
  // Lexical clean-up in the manner of filepath.Clean: collapses separators, removes "."
  // elements and resolves ".." against preceding elements.
  if (path.empty()) return ".";
  std::string prefix;
  size_t i = 0;
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') {
    prefix = std::string(path.substr(0, 2));
    i = 2;
  }
#endif
  // Tested after the drive prefix, so on Windows "C:x" stays relative to its drive while "C:/x" is
  // rooted.
  bool rooted = i < path.size() && isSeparator(path[i]);
  // Views of the elements: paths are joined and cleaned many times on the way to git.
  std::vector<std::string_view> parts;
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) ++i;
    std::string_view part = path.substr(start, i - start);
    // A trailing separator leaves an empty part here, so it vanishes from the result.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already kept cannot be cancelled by the next one: "a/../../b" drops a, keeps the
      // second ".." and gives "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      // Nothing lies above the root, so "/../a" becomes "/a".
      if (rooted) continue;
    }
    parts.push_back(part);
  }
  std::string out = prefix;
  out.reserve(prefix.size() + path.size() + 1);
  if (rooted) out += kPathSeparator;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += kPathSeparator;
    out += parts[k];
  }
  // Reached when the elements cancel out, as in "a/..", so the result is never an empty path.
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  // Joining an empty first part would put a separator in front and turn a relative b into a rooted
  // path.
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += kPathSeparator;
  joined += b;
  return cleanPath(joined);
}

bool isAbsolutePath(std::string_view path) {
#ifdef _WIN32
  // git's own rule there: a drive prefix counts, even one without a separator after it.
  if (path.size() >= 2 && path[1] == ':') return true;
#endif
  return !path.empty() && isSeparator(path[0]);
}

std::string dirName(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  // The cut keeps the last separator, so "/b" gives "/" and not an empty text; "b" gives "." and
  // "a/b/" gives "a/b".
  return cleanPath(path.substr(0, i));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && isSeparator(path.back())) path.remove_suffix(1);
  // Trailing separators are gone by now, so "a/b/" gives "b"; a lone "/" was kept above and gives
  // an empty name.
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return std::string(path.substr(i));
}

std::vector<std::string> searchPathList() {
  std::vector<std::string> list;
  auto value = getEnv(kPathVariable);
  if (!value) return list;
  size_t start = 0;
  while (true) {
    size_t sep = value->find(kPathListSeparator, start);
    // "/a::/b" gives "/a", an empty entry and "/b". A variable set to nothing gives one empty
    // entry, an unset one an empty list.
    list.push_back(value->substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return list;
}

size_t StringInput::read(char* buffer, size_t size) {
  // Once pos_ reaches the end of the data this is 0, which callers take as the end of input.
  size_t n = std::min(size, data_.size() - pos_);
  std::copy_n(data_.data() + pos_, n, buffer);
  pos_ += n;
  return n;
}

std::string posixSingleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A quote cannot stand inside single quotes, so this closes them, adds an escaped quote and
      // opens them again.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace qel::platform
