// Derived values of a server entry and the API version table.
#include <fmt/format.h>

#include "config/config.hpp"

namespace qel::config {
namespace {

constexpr std::string_view kDefaultApiVersion = "v1";

// Everything but "https" gets 80, the empty protocol included. Serves turns away other protocols
// before it asks.
std::string_view defaultPort(std::string_view protocol) { return protocol == "https" ? "443" : "80"; }

// A port as the network reads it: "0443" is port 443.
std::string_view portNumber(std::string_view port) {
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  // The last digit is kept, so "000" becomes "0", and an empty port stays empty. The result is a
  // view into the caller's text.
  return port;
}

// Host names are the same in any letter case: a remote written as Corvan.Example.COM reaches
// the same server, and must be checked as one.
bool sameHostName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

const std::map<std::string, std::string>& VersionTable() {
  // Built on the first call and shared afterwards. The "v1" entry must stay, as APIBasePath falls
  // back on it.
  static const std::map<std::string, std::string> table = {{"v1", "/api/v1"}, {"v2", "/api/v2"}};
  return table;
}

std::vector<std::string> VersionNames() {
  std::vector<std::string> names;
  for (const auto& entry : VersionTable()) names.push_back(entry.first);
  return names;
}

// The key keeps host and port as written: host "h" with "https" and no port gives "h:443", while
// port "0443" gives "h:0443".
std::string RemoteConfig::UniqueKey() const {
  return fmt::format("{}:{}", Host, Port.empty() ? defaultPort(Protocol) : std::string_view(Port));
}

bool RemoteConfig::Serves(std::string_view protocol, std::string_view host, std::string_view port) const {
  // An entry without a host matches nothing, not even an empty host.
  if (Host.empty() || !sameHostName(host, Host)) return false;
  // This must precede the protocol comparison, since a server's own protocol is http or https and
  // would never equal "ssh".
  if (protocol == "ssh") return true;
  if (protocol != "http" && protocol != "https") return false;
  if (protocol != Protocol) return false;
  const std::string_view ours = Port.empty() ? defaultPort(Protocol) : std::string_view(Port);
  // Both sides get their default before comparing: https with no port matches a server whose port
  // is "443" or "0443", but not "8443".
  return portNumber(port.empty() ? defaultPort(protocol) : port) == portNumber(ours);
}

const RemoteConfig* ServerFor(const std::vector<RemoteConfig>& servers, std::string_view protocol,
                              std::string_view host, std::string_view port) {
  for (const RemoteConfig& server : servers) {
    // The first match wins. The pointer refers into the caller's vector and is valid only until
    // that vector changes or goes away.
    if (server.Serves(protocol, host, port)) return &server;
  }
  return nullptr;
}

bool RemoteConfig::IsSameHost(std::string_view hostOrKey) const {
  // The colon decides the form: "h" is held against Host alone, whatever the port, while "h:443"
  // also matches an https entry with no port set.
  if (hostOrKey.find(':') == std::string_view::npos) return hostOrKey == Host;
  return hostOrKey == UniqueKey();
}

std::string RemoteConfig::GetApiVersion() const {
  return ApiVersion.empty() ? std::string(kDefaultApiVersion) : ApiVersion;
}

std::string RemoteConfig::APIBasePath() const {
  const auto& table = VersionTable();
  auto found = table.find(ApiVersion);
  // An empty version is not in the table either, so it takes this path too.
  if (found == table.end()) found = table.find(std::string(kDefaultApiVersion));
  return found->second;
}

bool RemoteConfig::operator==(const RemoteConfig& other) const {
  return Host == other.Host && Port == other.Port && Protocol == other.Protocol &&
         Username == other.Username && Password == other.Password && ApiVersion == other.ApiVersion;
}

std::string RemoteConfig::APIBaseDisplay() const { return fmt::format("{}{}", UniqueKey(), APIBasePath()); }

}  // namespace qel::config
