// The Windows side of the local Corvan test server. The server itself runs on the build
// machine, started by CTest before the tests (tests/windows/server-fixture), since a
// program under wine cannot start one; its folder is shared through wine's Z: drive,
// which maps the build machine's root. Each CorvanServer takes over the running server of
// its kind with a fresh state and an empty request log.
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/platform.hpp"
#include "support/corvan_server.hpp"

namespace qel::testing {
namespace {

// The folder as the build machine names it (a POSIX path).
std::string hostFolder(bool tls) {
  const char* dir = std::getenv("QEL_TEST_SERVER_DIR");
  if (dir == nullptr || *dir == '\0') {
    throw std::runtime_error("QEL_TEST_SERVER_DIR is not set: run the tests through CTest");
  }
  return std::string(dir) + (tls ? "/https" : "/http");
}

std::string windowsPath(const std::string& hostPath) {
  return hostPath.rfind("/", 0) == 0 ? "Z:" + hostPath : hostPath;
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) throw std::runtime_error("the Corvan test server left no " + path);
  return line;
}

}  // namespace

CorvanServer::CorvanServer(nlohmann::json state, CorvanServerOptions options)
    : folder_(windowsPath(hostFolder(options.tls))),
      stateFile_(folder_ + "/state.json"),
      state_(std::move(state)),
      tls_(options.tls) {
  if (!state_.contains("request_log")) state_["request_log"] = hostFolder(tls_) + "/requests.jsonl";
  start(options);
  clearRequests();
  writeState();
}

CorvanServer::~CorvanServer() { stop(); }

void CorvanServer::start(const CorvanServerOptions& options) {
  port_ = std::stoi(firstLine(folder_ + "/port"));
  if (options.tls) caFile_ = windowsPath(firstLine(folder_ + "/ca"));
}

void CorvanServer::stop() {
  // The next test's server starts from nothing.
  state_ = nlohmann::json::object();
  writeState();
}

std::string CorvanServer::requestLogPath() const { return windowsPath(state_["request_log"].get<std::string>()); }

}  // namespace qel::testing
