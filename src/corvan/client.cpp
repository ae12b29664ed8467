/*
 * Builds a client from a version name, which picks the base path and the class separately, and
 * hands it a Connection bundling endpoint, HTTP client and base path.
 */
#include "corvan/client.hpp"

#include "config/config.hpp"
#include "corvan/v1_client.hpp"
#include "corvan/v2_client.hpp"

namespace qel::corvan {

std::unique_ptr<Client> NewWithVersion(const httplib::HTTPServer& endpoint, const std::string& version) {
  const auto& table = config::VersionTable();
  auto entry = table.find(version);
  // The table must have a "v1" entry, as at() throws without one.
  std::string baseAPI = entry != table.end() ? entry->second : table.at("v1");
  httplib::ClientOptions options = httplib::APIOptions();
  options.Debug = endpoint.Debug;
  Connection connection{std::make_shared<const httplib::HTTPServer>(endpoint),
                        std::make_shared<httplib::HTTPClient>(options), baseAPI};
  if (version == "v2") return std::make_unique<v2Client>(std::move(connection));
  return std::make_unique<v1Client>(std::move(connection));
}

}  // namespace qel::corvan
