// Reading a remote URL into its parts the way the URL expression matches it: the parts are
// tried in the expression's order of preference, and only the splits that can succeed are
// tried at all.
#include "git/url_reader.hpp"

#include <algorithm>

namespace qel::git {
namespace {

bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isSpaceChar(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isAccountChar(char c) { return c != ':' && c != '@' && c != '/' && !isSpaceChar(c); }

// Host names, repository names and the "#" suffix share one alphabet.
bool isNameChar(char c) { return isWordChar(c) || c == '-' || c == '.'; }

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

template <class Pred>
size_t endOfRun(std::string_view text, size_t from, Pred pred) {
  while (from < text.size() && pred(text[from])) ++from;
  return from;
}

bool charAt(std::string_view text, size_t at, char c) { return at < text.size() && text[at] == c; }

// A split of the path: the project ends at the "/" at slash, the repository name runs from
// after it up to nameEnd, where ".git" and an allowed ending follow.
struct PathSplit {
  size_t slash;
  size_t nameEnd;
};

// Where the ".git" after the repository name ends: at the end of the text, before a final
// "/", or before the last "#" when only name characters follow it.
size_t gitEnding(std::string_view text) {
  if (text.ends_with('/')) return text.size() - 1;
  const size_t hash = text.rfind('#');
  if (hash != std::string_view::npos && hash + 1 < text.size() && endOfRun(text, hash + 1, isNameChar) == text.size()) {
    return hash;
  }
  return text.size();
}

// The one split of the path that can end the text as the expression requires. The name and
// what follows ".git" hold no "/", so the name opens after the last "/" before the ending;
// and at most one of the three endings fits a text (each one rules out the "/" or "#" the
// others need), so the greedy project and the lazy name have no choice left to make.
std::optional<PathSplit> pathSplit(std::string_view text) {
  const size_t ending = gitEnding(text);
  if (!text.substr(0, ending).ends_with(".git")) return std::nullopt;
  const size_t nameEnd = ending - 4;
  size_t start = nameEnd;
  while (start > 0 && isNameChar(text[start - 1])) --start;
  if (start == nameEnd || start == 0 || text[start - 1] != '/') return std::nullopt;
  return PathSplit{start - 1, nameEnd};
}

class UrlReader {
 public:
  explicit UrlReader(std::string_view text) : text_(text), split_(pathSplit(text)) {}

  std::optional<UrlParts> read() const {
    if (!split_) return std::nullopt;
    for (std::string_view protocol : {"https", "http", "ssh", ""}) {
      if (!text_.starts_with(protocol)) continue;
      UrlParts parts;
      parts.Protocol = text_.substr(0, protocol.size());
      if (auto read = afterProtocol(parts, protocol.size())) return read;
    }
    return std::nullopt;
  }

 private:
  std::optional<UrlParts> afterProtocol(const UrlParts& parts, size_t at) const {
    if (text_.substr(at).starts_with("://")) {
      if (auto read = afterScheme(parts, at + 3)) return read;
    }
    return afterScheme(parts, at);
  }

  // Account characters stop only at ":", "@", "/" or a space, so the user and the password
  // can only be whole runs, the first ended by ":" or "@", the second by "@".
  std::optional<UrlParts> afterScheme(const UrlParts& parts, size_t at) const {
    const size_t userEnd = endOfRun(text_, at, isAccountChar);
    if (userEnd > at) {
      UrlParts withUser = parts;
      withUser.User = text_.substr(at, userEnd - at);
      const size_t passwordEnd = endOfRun(text_, userEnd + 1, isAccountChar);
      if (charAt(text_, userEnd, ':') && passwordEnd > userEnd + 1 && charAt(text_, passwordEnd, '@')) {
        withUser.Password = text_.substr(userEnd + 1, passwordEnd - userEnd - 1);
        if (auto read = afterAccount(withUser, passwordEnd + 1)) return read;
      } else if (charAt(text_, userEnd, '@')) {
        if (auto read = afterAccount(withUser, userEnd + 1)) return read;
      }
    }
    return afterAccount(parts, at);
  }

  // The host, like the port, is followed by ":" or "/", which neither holds: only whole runs.
  std::optional<UrlParts> afterAccount(const UrlParts& parts, size_t at) const {
    const size_t hostEnd = endOfRun(text_, at, isNameChar);
    if (hostEnd == at) return std::nullopt;
    UrlParts withHost = parts;
    withHost.Host = text_.substr(at, hostEnd - at);
    const size_t portEnd = endOfRun(text_, hostEnd + 1, isDigitChar);
    if (charAt(text_, hostEnd, ':') && portEnd > hostEnd + 1 && isSeparator(portEnd)) {
      UrlParts withPort = withHost;
      withPort.Port = text_.substr(hostEnd + 1, portEnd - hostEnd - 1);
      if (auto read = path(withPort, portEnd + 1)) return read;
    }
    if (!isSeparator(hostEnd)) return std::nullopt;
    return path(withHost, hostEnd + 1);
  }

  bool isSeparator(size_t at) const { return charAt(text_, at, '/') || charAt(text_, at, ':'); }

  // The project is any text but a line feed, at least one character long.
  std::optional<UrlParts> path(const UrlParts& parts, size_t at) const {
    const size_t lineEnd = std::min(text_.find('\n', at), text_.size());
    if (split_->slash <= at || split_->slash > lineEnd) return std::nullopt;
    UrlParts read = parts;
    read.Project = text_.substr(at, split_->slash - at);
    read.Repository = text_.substr(split_->slash + 1, split_->nameEnd - split_->slash - 1);
    read.Raw = text_;
    return read;
  }

  std::string_view text_;
  std::optional<PathSplit> split_;
};

}  // namespace

std::optional<UrlParts> readUrlParts(std::string_view text) { return UrlReader(text).read(); }

}  // namespace qel::git
