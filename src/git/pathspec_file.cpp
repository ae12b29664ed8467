#include "git/pathspec_file.hpp"

#include <optional>

#include <fmt/format.h>

#include "platform/platform.hpp"

namespace qel::git {
namespace {

constexpr size_t kMaxPathspecFile = 64 * 1024 * 1024;

// git's unquoting of a quoted path: the text between the first pair of double quotes,
// with \a \b \f \n \r \t \v \\ \" and three octal digits; anything after the closing quote
// is ignored, as git ignores it.
std::optional<std::string> unquoteC(std::string_view quoted) {
  std::string out;
  size_t at = 1;
  while (at < quoted.size()) {
    const char c = quoted[at++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at >= quoted.size()) return std::nullopt;
    const char escaped = quoted[at++];
    switch (escaped) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\':
      case '"': out += escaped; break;
      default: {
        if (escaped < '0' || escaped > '3' || at + 2 > quoted.size()) return std::nullopt;
        const char second = quoted[at++];
        const char third = quoted[at++];
        if (second < '0' || second > '7' || third < '0' || third > '7') return std::nullopt;
        out += static_cast<char>(((escaped - '0') << 6) | ((second - '0') << 3) | (third - '0'));
      }
    }
  }
  return std::nullopt;
}

// git keeps each element as a C string: a NUL ends it.
std::string upToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

}  // namespace

base::Result<std::vector<std::string>> splitPathspecFile(std::string_view content, bool nulSeparated) {
  std::vector<std::string> elements;
  const char end = nulSeparated ? '\0' : '\n';
  size_t start = 0;
  while (start < content.size()) {
    size_t stop = content.find(end, start);
    const bool terminated = stop != std::string_view::npos;
    if (!terminated) stop = content.size();
    std::string_view line = content.substr(start, stop - start);
    start = stop + 1;
    if (nulSeparated) {
      elements.emplace_back(line);
      continue;
    }
    if (terminated && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with('"')) {
      elements.push_back(upToNul(line));
      continue;
    }
    std::optional<std::string> unquoted = unquoteC(upToNul(line));
    if (!unquoted) return base::fail(fmt::format("line is badly quoted: {}", upToNul(line)));
    elements.push_back(upToNul(*unquoted));
  }
  return elements;
}

base::Result<std::vector<std::string>> readPathspecFile(const Runner& runner, const std::string& file,
                                                         bool nulSeparated) {
  std::string path = file;
  if (!file.empty() && !platform::isAbsolutePath(file)) {
    // git names the file from the folder it was started in, which it keeps as the prefix
    // below the top of the work tree.
    OutputResult top = runner.Output("rev-parse", {"--show-toplevel"});
    if (!top) return base::fail(top.error());
    OutputResult prefix = runner.Output("rev-parse", {"--show-prefix"});
    if (!prefix) return base::fail(prefix.error());
    path = top.text + "/" + prefix.text + file;
  }
  // Only a regular file can be read twice, once here and once by git: a pipe (/dev/stdin,
  // a shell's <(...)) read here would be empty for git, which would then commit something
  // else than what was measured.
  base::Result<std::string> content = platform::readRegularFile(path, kMaxPathspecFile);
  if (!content) {
    return base::fail(fmt::format("cannot measure the paths of --pathspec-from-file={}: {}", file,
                                  content.error().message()));
  }
  return splitPathspecFile(*content, nulSeparated);
}

}  // namespace qel::git
