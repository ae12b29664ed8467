// The HTTP client of the server API and the release checks: GET requests over libcurl with
// a fresh connection each time, cookies kept per client and per origin, no proxy,
// certificates verified, redirects followed by the client itself under a rule.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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

// One GET request of several sent side by side.
struct GetRequest {
  std::string url;
  std::vector<Header> headers;
};

// Where a redirect may lead.
enum class RedirectRule {
  // Anywhere over http or https, but never from https down to http: an answer asked for
  // over https is never taken from a plain connection.
  NoDowngrade,
  // Only to https addresses: release traffic replaces the program, so every hop must be
  // authenticated.
  HttpsOnly,
};

struct ClientOptions {
  // Trace every request and response (credentials masked) to Trace.
  bool Debug = false;
  std::shared_ptr<platform::OutputStream> Trace;  // null: standard error
  // Limit for a whole request, redirects included; none by default.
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
  // A transfer slower than this many bytes a second for StallTimeout fails: 1 catches
  // silence only, a larger value also a server that drips.
  long LowSpeedBytes = 1;
  RedirectRule Redirects = RedirectRule::NoDowngrade;
  // Called as the body arrives with the bytes received and the announced total (0 when
  // none is announced).
  std::function<void(uint64_t received, uint64_t total)> OnProgress{};
  // A request still without its complete answer after this long says once, on standard
  // error when that is a terminal, what it waits for and how long it will wait: a person
  // is never left before a silent screen, and a program reading the stream sees nothing.
  std::optional<std::chrono::milliseconds> WaitNoticeAfter{};
};

// The options of server API requests: an overall deadline of 60 seconds, or as many
// seconds as QEL_API_DEADLINE names (tests use a short one), and the notice of a wait
// after 2 seconds.
ClientOptions APIOptions();

// The options of release downloads: https redirects only, and a transfer that stays below
// 1 KiB a second for 30 seconds (or QEL_DOWNLOAD_LOW_SPEED_TIME seconds) fails.
ClientOptions DownloadOptions();

// One request builder: requests are made one after the other (or side by side with GetAll),
// each on a new connection;
// cookies a server sets are kept for the client's life and sent back only to the origin
// (scheme, host and port) that set them. libcurl is initialised by the first request, not
// before. Certificate verification is always on; SSL_CERT_FILE (and SSL_CERT_DIR) name
// private certificate authorities when set, else the system's bundle is found (ca_store.hpp).
// Redirects (at most 10) are followed under the options' rule, and the caller's headers go
// only to the origin first asked; no proxy from the environment is used unless the options
// ask for it.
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

  // The same for several requests at once, each on a connection of its own, side by side:
  // over a slow link they cost the round trips of one. The answers come in the order of
  // the requests, and the deadline covers them all.
  std::vector<base::Result<Response>> GetAll(const std::vector<GetRequest>& requests);

 private:
  struct Hop;
  struct Exchange;
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  // The deadline of requests that start now; also starts the clock of their wait notice.
  Deadline deadlineFromNow();
  base::Result<Response> follow(const std::string& url, const std::vector<Header>& headers, Deadline deadline,
                                base::Result<Hop> first);
  base::Result<std::unique_ptr<Exchange>> prepare(const std::string& url, const std::vector<Header>& headers,
                                                  Deadline deadline);
  base::Result<Hop> finish(Exchange& exchange, int result, Deadline deadline);
  base::Result<Hop> perform(const std::string& url, const std::vector<Header>& headers, Deadline deadline);
  std::vector<base::Result<Hop>> performAll(const std::vector<GetRequest>& requests, Deadline deadline);

  ClientOptions options_;
  // When the request under way says that it waits, and whether it has.
  std::chrono::steady_clock::time_point waitNoticeAt_{};
  bool waitNoticed_ = false;
  // Cookie name to value, per origin ("https://host:443").
  std::map<std::string, std::map<std::string, std::string>> cookies_;
};

// Why a request got no answer, in plain words, from libcurl's result code and the system's
// error number of the connection attempt (0 when none).
std::string TransportWords(int curlCode, long systemErrno);

// Why a request timed out, in words, from curl's reason: past the whole answer's deadline (when
// one was set), too slow, or curl's own words.
std::string timeoutDetail(const ClientOptions& options, std::optional<std::chrono::steady_clock::time_point> deadline,
                          const std::string& reason);

// "scheme://host:port" of an absolute http or https URL, in lower case and with the
// scheme's default port written out; empty for anything else.
std::string OriginOf(std::string_view url);

}  // namespace qel::httplib
