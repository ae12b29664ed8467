// The local Corvan test server's state and request log, read and written the same way on
// every system; only where the log lies is each system's own (requestLogPath).
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/platform.hpp"
#include "support/corvan_server.hpp"

namespace qel::testing {

std::string CorvanServer::baseUrl() const { return scheme() + "://" + host() + ":" + portText(); }

std::string CorvanServer::repoUrl(std::string_view path) const {
  return baseUrl() + "/" + std::string(path) + ".git";
}

void CorvanServer::writeState() {
  // Renamed into place so that the server never reads half a file.
  if (auto written = platform::writeFileAtomic(stateFile_, state_.dump(2)); !written) {
    throw std::runtime_error(written.error().message());
  }
}

void CorvanServer::setState(nlohmann::json state) {
  if (!state.contains("request_log")) state["request_log"] = state_["request_log"];
  state_ = std::move(state);
  writeState();
}

void CorvanServer::editState(const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json copy = state_;
  edit(copy);
  setState(std::move(copy));
}

std::vector<nlohmann::json> CorvanServer::requests() const {
  std::vector<nlohmann::json> entries;
  std::ifstream in(requestLogPath());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
  }
  return entries;
}

void CorvanServer::clearRequests() { std::ofstream(requestLogPath(), std::ios::trunc); }

}  // namespace qel::testing
