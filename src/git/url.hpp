// Splitting a git remote's URL into transport, host, account and repository path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "config/config.hpp"

namespace qel::git {

// The transport a URL names: "http", "https", "ssh", or empty when it names none.
using Protocol = std::string;
inline constexpr std::string_view ProtocolHTTP = "http";
inline constexpr std::string_view ProtocolHTTPS = "https";
inline constexpr std::string_view ProtocolSSH = "ssh";

// A parsed repository URL; a part the URL does not contain is empty.
struct Url {
  qel::git::Protocol Protocol;
  std::string Host;
  std::string Port;
  std::string User;
  std::string Password;
  // The first all-digit segment of the repository path.
  std::string SpaceID;
  // The repository path without its last segment and a leading "git/"; empty when SpaceID is set.
  std::string Parent;
  // The repository's name without ".git".
  std::string Name;
  // The whole text that matched.
  std::string Raw;

  // Host up to its first ":".
  std::string HostName() const;
};

// The one expression every remote URL is matched against.
std::string_view urlExpression();

base::Result<Url> ParseUrl(std::string_view text);

// Where git sends its requests for an address: the transport and the host and port it
// connects to (Port empty: the transport's default).
struct Endpoint {
  qel::git::Protocol Protocol;
  std::string Host;
  std::string Port;
};

// The endpoint of an address read the way git reads it: a "<transport>::<address>" form
// goes to that remote helper, a "scheme://" URL to its transport, a text with a ":" before
// any "/" is the scp-like ssh form, and anything else is a local path. Only http, https and
// ssh (ssh://, git+ssh://, ssh+git:// and the scp-like form) give an endpoint; local paths,
// file:// URLs, bundles, git:// and other remote helpers reach no Corvan server.
std::optional<Endpoint> NetworkEndpoint(std::string_view address);

// The first configured server that git reaches at the address (RemoteConfig::Serves on its
// NetworkEndpoint), or null.
const config::RemoteConfig* ConfiguredServerOf(const std::vector<config::RemoteConfig>& servers,
                                               std::string_view address);

// In plain words, why the address of a remote, on a configured server, is not a repository
// URL ParseUrl reads ("for remote origin: … is on the configured server …"), with any
// password masked; for warnings, which never show the expression.
std::string unreadableServerUrl(std::string_view remote, std::string_view address, const config::RemoteConfig& server);

// The first non-empty segment of a project path made only of ASCII digits, or empty.
std::string extractSpaceID(std::string_view project);

// Whether an address that need not parse names host as its host: host stands at the start,
// after "//" or after "@", and ends the address or is followed by ":" or "/".
bool mayNameHost(std::string_view address, std::string_view host);

// The record's field names and values, as a debug line shows it ("{Protocol:https Host:...}"),
// with any password masked.
std::string formatUrl(const Url& url);

// A text that may be a URL with the password masked. Robust against shapes that do not
// parse: from the first ":" that precedes the first "@" (after an optional scheme) up to
// the last "@" everything is hidden, so no part of a password can show.
std::string maskUrlText(std::string_view text);

}  // namespace qel::git

template <>
struct fmt::formatter<qel::git::Url> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const qel::git::Url& url, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(qel::git::formatUrl(url), ctx);
  }
};
