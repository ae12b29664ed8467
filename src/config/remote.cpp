// Derived values of a server entry and the API version table.
#include <fmt/format.h>

#include "config/config.hpp"

namespace qel::config {
namespace {

constexpr std::string_view kDefaultApiVersion = "v1";

}  // namespace

const std::map<std::string, std::string>& VersionTable() {
  static const std::map<std::string, std::string> table = {{"v1", "/api/v1"}, {"v2", "/api/v2"}};
  return table;
}

std::vector<std::string> VersionNames() {
  std::vector<std::string> names;
  for (const auto& entry : VersionTable()) names.push_back(entry.first);
  return names;
}

std::string RemoteConfig::UniqueKey() const {
  std::string port = Port;
  if (port.empty()) port = Protocol == "https" ? "443" : "80";
  return fmt::format("{}:{}", Host, port);
}

bool RemoteConfig::IsSameHost(std::string_view hostOrKey) const {
  if (hostOrKey.find(':') == std::string_view::npos) return hostOrKey == Host;
  return hostOrKey == UniqueKey();
}

std::string RemoteConfig::GetApiVersion() const {
  return ApiVersion.empty() ? std::string(kDefaultApiVersion) : ApiVersion;
}

std::string RemoteConfig::APIBasePath() const {
  const auto& table = VersionTable();
  auto found = table.find(ApiVersion);
  if (found == table.end()) found = table.find(std::string(kDefaultApiVersion));
  return found->second;
}

bool RemoteConfig::operator==(const RemoteConfig& other) const {
  return Host == other.Host && Port == other.Port && Protocol == other.Protocol &&
         Username == other.Username && Password == other.Password && ApiVersion == other.ApiVersion;
}

std::string RemoteConfig::APIBaseDisplay() const { return fmt::format("{}{}", UniqueKey(), APIBasePath()); }

}  // namespace qel::config
