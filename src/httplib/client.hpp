// The HTTP client of the server API and the release checks: GET requests over libcurl with
// a fresh connection each time, cookies kept per client, no proxy, certificates verified.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/platform.hpp"

namespace qel::httplib {

struct Header {
  std::string Name;
  std::string Value;
};

struct Response {
  long StatusCode = 0;
  std::string Body;
};

struct ClientOptions {
  // Trace every request and response (credentials masked) to Trace.
  bool Debug = false;
  std::shared_ptr<platform::OutputStream> Trace;  // null: standard error
  // Limit for a whole request; none by default.
  std::optional<std::chrono::milliseconds> Timeout;
  // A larger response body fails the request instead of filling the memory.
  size_t MaxBodyBytes = size_t{16} << 20;
  // Take the proxy from the environment (https_proxy, no_proxy...) as libcurl reads it;
  // by default no proxy is used.
  bool EnvironmentProxy = false;
  // A connection not made, or a transfer that receives nothing, for this long fails: a
  // server that accepts and never answers cannot hang the tool, while a slow but moving
  // download still completes.
  std::chrono::seconds StallTimeout{30};
};

// One request builder: requests are made one after the other, each on a new connection;
// cookies the server sets are kept for the client's life and sent back. libcurl is loaded
// by the first request, not before. Certificate verification is always on; SSL_CERT_FILE
// (and SSL_CERT_DIR) name private certificate authorities when set. Redirects are
// followed over http and https only; no proxy from the environment is used unless the
// options ask for it.
class HTTPClient {
 public:
  explicit HTTPClient(ClientOptions options = {});
  ~HTTPClient();
  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  bool Debug() const { return options_.Debug; }

  // Sends a GET request with exactly these extra headers; nothing of an earlier request is
  // carried over but the cookies. A transport failure is an error; any status is a
  // response.
  base::Result<Response> Get(const std::string& url, const std::vector<Header>& headers = {});

 private:
  ClientOptions options_;
  // curl's share object holding the cookies, made by the first request; every request has
  // a handle of its own attached to it.
  void* cookies_ = nullptr;
};

}  // namespace qel::httplib
