// Splitting a git remote's URL into transport, host, account and repository path.
#include "git/url.hpp"

#include "git/url_reader.hpp"
#include "log/log.hpp"

namespace qel::git {
namespace {

// What ParseUrl accepts, in the words its error message shows; readUrlParts reads exactly
// this expression without compiling it.
constexpr std::string_view kExpression =
    R"(^(?P<Protocol>https?|ssh|)(?::\/\/)?(?:(?P<User>[^:@\/\s]+)(?::(?P<Password>[^:@\/\s]+))?@)?)"
    R"((?P<Host>[-.\w]+)(?::(?P<Port>[0-9]+))?[\/:](?P<Project>.+)\/(?P<Repository>[\w\-\.]+?))"
    R"((\.git)(\/?|#[-\d\w._]+?)?$)";

// Whether the character after a part of text (a view into it) is ":".
bool followedByColon(std::string_view text, std::string_view part) {
  // A default view has null data, from which no offset into text can be computed; any other part
  // must point into text itself.
  if (part.data() == nullptr) return false;
  const size_t end = static_cast<size_t>(part.data() - text.data()) + part.size();
  // For "git@host:g/n.git" the host starts at 4 and is 4 long, so end is 8, where the ":" stands.
  return end < text.size() && text[end] == ':';
}

}  // namespace

std::string_view urlExpression() { return kExpression; }

std::string Url::HostName() const { return Host.substr(0, Host.find(':')); }

std::string extractSpaceID(std::string_view project) {
  size_t start = 0;
  // The bound includes size() so that an empty last segment ends the loop normally: it holds no
  // digits, and start then moves past the end. "g/12/34" is read as "g", then "12", which is
  // returned without looking at "34".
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
  const std::optional<UrlParts> parts = readUrlParts(text);
  if (!parts) {
    // Masked once, before either use, because the text goes both to the debug log and into the
    // error the caller may show.
    std::string shown = maskUrlText(text);
    log::debugf("not a valid git url: {}", shown);
    return base::fail(fmt::format("git repo url {} not match {}", shown, kExpression));
  }
  Url url;
  url.SpaceID = extractSpaceID(parts->Project);
  url.Host = std::string(parts->Host);
  url.Port = std::string(parts->Port);
  url.User = std::string(parts->User);
  url.Password = std::string(parts->Password);
  url.Name = std::string(parts->Repository);
  url.Raw = std::string(parts->Raw);
  // "git/team/app.git" after the host gives Parent "team", while "git/42/app.git" gives SpaceID
  // "42" and leaves Parent empty. A project of just "git" has no slash to match and is kept whole.
  if (url.SpaceID.empty()) {
    std::string_view parent = parts->Project;
    if (parent.substr(0, 4) == "git/") parent.remove_prefix(4);
    url.Parent = std::string(parent);
  }
  url.Protocol = std::string(parts->Protocol);
  // The scp-like form [user@]host:path is how git writes an SSH address, whatever the user.
  if (url.Protocol.empty() && followedByColon(text, parts->Host)) url.Protocol = std::string(ProtocolSSH);
  return url;
}

bool mayNameHost(std::string_view address, std::string_view host) {
  // Without this, an empty host would match at position 0 of a path such as "/srv/x".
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
  // Doubled braces print as single ones. An empty password prints as nothing rather than as a
  // mask, so the line still tells whether the URL had one.
  return fmt::format("{{Protocol:{} Host:{} Port:{} User:{} Password:{} SpaceID:{} Parent:{} Name:{} Raw:{}}}",
                     url.Protocol, url.Host, url.Port, url.User,
                     url.Password.empty() ? std::string() : log::mask(url.Password), url.SpaceID,
                     maskUrlText(url.Parent), url.Name, maskUrlText(raw));
}

}  // namespace qel::git
