// Splitting a git remote's URL into transport, host, account and repository path.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.hpp"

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
