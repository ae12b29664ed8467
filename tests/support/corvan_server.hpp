// Starts the local Corvan test server (tests/support/corvan_server.py) as a child process
// for one test, and reads back what it saw; also makes seeded bare repositories for it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qel::testing {

struct CorvanServerOptions {
  bool tls = false;  // serve HTTPS with a certificate from a throwaway CA (see caFile())
  int port = 0;      // 0: a free port; otherwise this one (starting fails when it is taken)
};

// A running server with its own temporary folder (state file, request log, certificates,
// the server's standard error in server.log). The state is the JSON document described at
// the top of corvan_server.py; "request_log" is filled in when absent. Stopping the server
// and removing the folder happen in the destructor. Failures to start throw
// std::runtime_error, which GoogleTest reports as a failed test.
class CorvanServer {
 public:
  explicit CorvanServer(nlohmann::json state = nlohmann::json::object(), CorvanServerOptions options = {});
  ~CorvanServer();
  CorvanServer(const CorvanServer&) = delete;
  CorvanServer& operator=(const CorvanServer&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1"; }
  std::string portText() const { return std::to_string(port_); }
  std::string scheme() const { return tls_ ? "https" : "http"; }
  // "http://127.0.0.1:PORT" (or https).
  std::string baseUrl() const;
  // baseUrl() + "/" + path + ".git": the clone URL of a repository served at path
  // ("space/name", or "<space id>/name").
  std::string repoUrl(std::string_view path) const;
  // The CA certificate that signed the server's certificate; empty without TLS.
  const std::string& caFile() const { return caFile_; }
  // The server's temporary folder; tests may keep their own files there too.
  const std::string& folder() const { return folder_; }

  const nlohmann::json& state() const { return state_; }
  // Replaces the state; the next request sees it (the file is renamed into place).
  void setState(nlohmann::json state);
  void editState(const std::function<void(nlohmann::json&)>& edit);

  // Every request logged so far, oldest first (see corvan_server.py for the keys).
  std::vector<nlohmann::json> requests() const;
  void clearRequests();

 private:
  void start(const CorvanServerOptions& options);
  void stop();
  void writeState();
  // The request log as this system names it.
  std::string requestLogPath() const;

  std::string folder_;
  std::string stateFile_;
  nlohmann::json state_;
  bool tls_ = false;
  int port_ = 0;
  std::string caFile_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;  // closing it ends the server even if this process dies first
};

// Creates a bare repository at path whose branch holds one commit adding README.md, and
// returns that commit's id.
std::string createSeededBareRepo(const std::string& path, const std::string& branch = "main");

// Runs git with the arguments (isolated from the user's and the system's configuration,
// with a fixed identity) and returns its standard output; throws with git's output when
// it fails.
std::string runTestGit(const std::vector<std::string>& args);

}  // namespace qel::testing
