// Splitting a git remote's URL into transport, host, account and repository path.
#include "git/url.hpp"

#include <map>

#include <re2/re2.h>

#include "log/log.hpp"

namespace qel::git {
namespace {

constexpr std::string_view kExpression =
    R"(^(?P<Protocol>https?|ssh|)(?::\/\/)?(?:(?P<User>[^:@\/\s]+)(?::(?P<Password>[^:@\/\s]+))?@)?)"
    R"((?P<Host>[-.\w]+)(?::(?P<Port>[0-9]+))?[\/:](?P<Project>.+)\/(?P<Repository>[\w\-\.]+?))"
    R"((\.git)(\/?|#[-\d\w._]+?)?$)";

// A URL is a byte string: matching byte-wise lets a stray non-UTF-8 byte count as one more
// character instead of defeating the match.
const RE2& urlPattern() {
  static const RE2 pattern = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return RE2(re2::StringPiece(kExpression.data(), kExpression.size()), options);
  }();
  return pattern;
}

struct Groups {
  std::string_view whole;
  std::map<std::string, std::string_view> named;

  std::string get(const std::string& name) const {
    auto it = named.find(name);
    return it == named.end() ? std::string() : std::string(it->second);
  }
};

bool matchUrl(std::string_view text, Groups& out) {
  const RE2& re = urlPattern();
  const int count = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> pieces(static_cast<size_t>(count));
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                pieces.data(), count)) {
    return false;
  }
  out.whole = std::string_view(pieces[0].data(), pieces[0].size());
  for (const auto& [name, index] : re.NamedCapturingGroups()) {
    const auto& piece = pieces[static_cast<size_t>(index)];
    out.named[name] = std::string_view(piece.data(), piece.size());
  }
  return true;
}

// Whether the character after a part of text (a view into it) is ":".
bool followedByColon(std::string_view text, std::string_view part) {
  if (part.data() == nullptr) return false;
  const size_t end = static_cast<size_t>(part.data() - text.data()) + part.size();
  return end < text.size() && text[end] == ':';
}

}  // namespace

std::string_view urlExpression() { return kExpression; }

std::string Url::HostName() const { return Host.substr(0, Host.find(':')); }

std::string extractSpaceID(std::string_view project) {
  size_t start = 0;
  while (start <= project.size()) {
    size_t end = project.find('/', start);
    if (end == std::string_view::npos) end = project.size();
    std::string_view segment = project.substr(start, end - start);
    bool digits = !segment.empty();
    for (char c : segment) {
      if (c < '0' || c > '9') digits = false;
    }
    if (digits) return std::string(segment);
    start = end + 1;
  }
  return {};
}

std::string maskUrlText(std::string_view text) { return log::maskUrlPassword(text); }

base::Result<Url> ParseUrl(std::string_view text) {
  Groups groups;
  if (!matchUrl(text, groups)) {
    std::string shown = maskUrlText(text);
    log::debugf("not a valid git url: {}", shown);
    return base::fail(fmt::format("git repo url {} not match {}", shown, kExpression));
  }
  Url url;
  std::string project = groups.get("Project");
  url.SpaceID = extractSpaceID(project);
  url.Host = groups.get("Host");
  url.Port = groups.get("Port");
  url.User = groups.get("User");
  url.Password = groups.get("Password");
  url.Name = groups.get("Repository");
  url.Raw = std::string(groups.whole);
  if (url.SpaceID.empty()) {
    std::string_view parent = project;
    if (parent.substr(0, 4) == "git/") parent.remove_prefix(4);
    url.Parent = std::string(parent);
  }
  url.Protocol = groups.get("Protocol");
  // The scp-like form [user@]host:path is how git writes an SSH address, whatever the user.
  if (url.Protocol.empty() && followedByColon(text, groups.named["Host"])) url.Protocol = std::string(ProtocolSSH);
  return url;
}

bool mayNameHost(std::string_view address, std::string_view host) {
  if (host.empty()) return false;
  for (size_t at = address.find(host); at != std::string_view::npos; at = address.find(host, at + 1)) {
    const bool opens = at == 0 || address[at - 1] == '@' || address.substr(0, at).ends_with("//");
    const size_t end = at + host.size();
    const bool closes = end == address.size() || address[end] == ':' || address[end] == '/';
    if (opens && closes) return true;
  }
  return false;
}

std::string formatUrl(const Url& url) {
  std::string raw = url.Raw;
  if (!url.Password.empty()) {
    std::string credentials = url.User + ":" + url.Password + "@";
    size_t at = raw.find(credentials);
    if (at != std::string::npos) {
      raw.replace(at + url.User.size() + 1, url.Password.size(), log::mask(url.Password));
    }
  }
  return fmt::format("{{Protocol:{} Host:{} Port:{} User:{} Password:{} SpaceID:{} Parent:{} Name:{} Raw:{}}}",
                     url.Protocol, url.Host, url.Port, url.User,
                     url.Password.empty() ? std::string() : log::mask(url.Password), url.SpaceID,
                     maskUrlText(url.Parent), url.Name, maskUrlText(raw));
}

}  // namespace qel::git
