// Reading an address the way git's transport choice reads it, to tell which host and port
// git will talk to, and whether that is a configured server.
#include <cctype>

#include <fmt/format.h>

#include "git/url.hpp"

namespace qel::git {
namespace {

// git's is_urlschemechar: a scheme starts with a letter or digit and goes on with those
// and "+", "-", ".".
bool isSchemeChar(bool first, char c) {
  const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
  return alnum || (!first && (c == '+' || c == '-' || c == '.'));
}

// The length of a leading scheme, 0 when the address does not start with one.
size_t schemeLength(std::string_view address) {
  size_t at = 0;
  while (at < address.size() && isSchemeChar(at == 0, address[at])) ++at;
  return at;
}

// git's url_is_local_not_ssh: no ":" at all, or a "/" before the first ":".
bool isLocalPath(std::string_view address) {
  const size_t colon = address.find(':');
  const size_t slash = address.find('/');
  return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

// "host", "host:port", "[v6]" or "[v6]:port" with any "user@" before it already removed.
Endpoint hostAndPort(std::string_view authority, std::string_view protocol) {
  Endpoint endpoint{std::string(protocol), {}, {}};
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      endpoint.Host = std::string(authority);
      return endpoint;
    }
    endpoint.Host = std::string(authority.substr(1, close - 1));
    std::string_view rest = authority.substr(close + 1);
    if (rest.starts_with(':')) port = rest.substr(1);
  } else {
    const size_t colon = authority.find(':');
    endpoint.Host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  endpoint.Port = std::string(port);
  return endpoint;
}

std::string_view withoutUser(std::string_view authority) {
  const size_t at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// A "scheme://" URL: the authority ends at the first "/", "?" or "#".
std::optional<Endpoint> urlEndpoint(std::string_view scheme, std::string_view rest) {
  Protocol protocol;
  if (scheme == "http" || scheme == "https") {
    protocol = std::string(scheme);
  } else if (scheme == "ssh" || scheme == "git+ssh" || scheme == "ssh+git") {
    protocol = std::string(ProtocolSSH);
  } else {
    return std::nullopt;  // file://, git://, or a remote helper named after the scheme
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return hostAndPort(withoutUser(authority), protocol);
}

// The scp-like form "[user@]host:path", or "[user@host:port]:path" with brackets.
Endpoint scpEndpoint(std::string_view address) {
  if (address.starts_with('[')) {
    const size_t close = address.find(']');
    if (close != std::string_view::npos) return hostAndPort(withoutUser(address.substr(1, close - 1)), ProtocolSSH);
  }
  std::string_view host = address.substr(0, address.find(':'));
  return hostAndPort(withoutUser(host), ProtocolSSH);
}

}  // namespace

std::optional<Endpoint> NetworkEndpoint(std::string_view address) {
  const size_t scheme = schemeLength(address);
  if (scheme > 0 && address.substr(scheme).starts_with("::")) {
    // git hands "<helper>::<address>" to git-remote-<helper>; the http ones then reach
    // the address as any http URL.
    const std::string_view helper = address.substr(0, scheme);
    if (helper != "http" && helper != "https") return std::nullopt;
    std::string_view rest = address.substr(scheme + 2);
    const size_t inner = schemeLength(rest);
    if (inner == 0 || !rest.substr(inner).starts_with("://")) return std::nullopt;
    return urlEndpoint(rest.substr(0, inner), rest.substr(inner + 3));
  }
  if (scheme > 0 && address.substr(scheme).starts_with("://")) {
    return urlEndpoint(address.substr(0, scheme), address.substr(scheme + 3));
  }
  if (isLocalPath(address)) return std::nullopt;
  return scpEndpoint(address);
}

const config::RemoteConfig* ConfiguredServerOf(const std::vector<config::RemoteConfig>& servers,
                                               std::string_view address) {
  const std::optional<Endpoint> endpoint = NetworkEndpoint(address);
  if (!endpoint) return nullptr;
  return config::ServerFor(servers, endpoint->Protocol, endpoint->Host, endpoint->Port);
}

std::string unreadableServerUrl(std::string_view remote, std::string_view address, const config::RemoteConfig& server) {
  return fmt::format(
      "for remote {}: {} is on the configured server {} but is not a repository URL qel can read: its "
      "path should end in <group>/<name>.git",
      remote, maskUrlText(address), server.UniqueKey());
}

}  // namespace qel::git
