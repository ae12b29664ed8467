#include "httplib/client.hpp"

#include <fmt/format.h>

#include "httplib/curl_loader.hpp"
#include "httplib/trace.hpp"
#include "log/log.hpp"

namespace qel::httplib {
namespace {

// What the callbacks of one transfer share.
struct Transfer {
  std::string body;
  size_t limit = 0;
  bool tooLarge = false;
  Trace* trace = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (transfer->body.size() + length > transfer->limit) {
    transfer->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  transfer->body.append(data, length);
  return length;
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view piece(data, size);
  switch (type) {
    case CURLINFO_HEADER_OUT: transfer->trace->requestHeaders(piece); break;
    case CURLINFO_DATA_OUT: transfer->trace->requestBody(piece); break;
    case CURLINFO_HEADER_IN: transfer->trace->responseHeader(piece); break;
    case CURLINFO_DATA_IN: transfer->trace->responseBody(piece); break;
    // curl's own remarks can quote cookie values; TLS records are of no use here.
    default: break;
  }
  return 0;
}

// Owns the handle and the header list of one request.
class Request {
 public:
  explicit Request(const CurlApi& api) : api_(api), handle_(api.easy_init()) {}
  ~Request() {
    if (handle_ != nullptr) api_.easy_cleanup(handle_);
    if (headers_ != nullptr) api_.slist_free_all(headers_);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  CURL* handle() const { return handle_; }
  bool addHeader(const std::string& line) {
    curl_slist* next = api_.slist_append(headers_, line.c_str());
    if (next == nullptr) return false;
    headers_ = next;
    return true;
  }
  curl_slist* headers() const { return headers_; }

 private:
  const CurlApi& api_;
  CURL* handle_;
  curl_slist* headers_ = nullptr;
};

// Sets every option of one GET request; the first failure is reported.
class Setup {
 public:
  Setup(const CurlApi& api, CURL* handle) : api_(api), handle_(handle) {}

  template <class T>
  Setup& set(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = api_.easy_setopt(handle_, option, value);
    return *this;
  }
  // For options an older library may not know: the request still works without them.
  template <class T>
  Setup& setIfKnown(CURLoption option, T value) {
    if (code_ != CURLE_OK) return *this;
    CURLcode code = api_.easy_setopt(handle_, option, value);
    if (code != CURLE_UNKNOWN_OPTION) code_ = code;
    return *this;
  }
  CURLcode code() const { return code_; }

 private:
  const CurlApi& api_;
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

}  // namespace

HTTPClient::HTTPClient(ClientOptions options) : options_(std::move(options)) {
  if (!options_.Trace) options_.Trace = platform::standardError();
}

HTTPClient::~HTTPClient() {
  if (cookies_ == nullptr) return;
  if (auto api = Curl()) (*api)->share_cleanup(static_cast<CURLSH*>(cookies_));
}

base::Result<Response> HTTPClient::Get(const std::string& url, const std::vector<Header>& headers) {
  TRY_ASSIGN(const CurlApi* api, Curl());
  auto failure = [&](std::string_view detail) {
    return base::fail(fmt::format("Get \"{}\": {}", log::maskUrlPassword(url), detail));
  };
  if (cookies_ == nullptr) {
    CURLSH* share = api->share_init();
    if (share == nullptr) return failure("cannot create a cookie store");
    if (CURLSHcode code = api->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE); code != CURLSHE_OK) {
      api->share_cleanup(share);
      return failure("cannot create a cookie store");
    }
    cookies_ = share;
  }

  // A new handle for every request: nothing of an earlier request is carried over but
  // the cookies, which live in the share object.
  Request request(*api);
  if (request.handle() == nullptr) return failure("cannot create a curl handle");
  for (const auto& header : headers) {
    if (!request.addHeader(header.Name + ": " + header.Value)) return failure("out of memory");
  }
  Trace trace(options_.Trace);
  Transfer transfer;
  transfer.limit = options_.MaxBodyBytes;
  transfer.trace = &trace;
  char errorText[CURL_ERROR_SIZE] = {};

  Setup setup(*api, request.handle());
  setup.set(CURLOPT_URL, url.c_str())
      .set(CURLOPT_HTTPGET, 1L)
      .set(CURLOPT_HTTPHEADER, request.headers())
      .set(CURLOPT_SHARE, static_cast<CURLSH*>(cookies_))
      .set(CURLOPT_COOKIEFILE, "")  // the cookie engine on, nothing read from disk
      .set(CURLOPT_FORBID_REUSE, 1L)
      .set(CURLOPT_FRESH_CONNECT, 1L)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_FOLLOWLOCATION, 1L)
      .set(CURLOPT_MAXREDIRS, 10L)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_ERRORBUFFER, errorText)
      .set(CURLOPT_WRITEFUNCTION, &onBody)
      .set(CURLOPT_WRITEDATA, &transfer);
  if (!options_.EnvironmentProxy) setup.set(CURLOPT_PROXY, "");
  setup.setIfKnown(CURLOPT_PROTOCOLS_STR, "http,https").setIfKnown(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  std::optional<std::string> caFile = platform::getEnv("SSL_CERT_FILE");
  if (caFile && !caFile->empty()) setup.set(CURLOPT_CAINFO, caFile->c_str());
#ifndef _WIN32
  // Schannel takes no folder of certificates: on Windows the system's store stands in.
  std::optional<std::string> caDir = platform::getEnv("SSL_CERT_DIR");
  if (caDir && !caDir->empty()) setup.set(CURLOPT_CAPATH, caDir->c_str());
#endif
  if (options_.Timeout) setup.set(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.Timeout->count()));
  const long stall = static_cast<long>(options_.StallTimeout.count());
  setup.set(CURLOPT_CONNECTTIMEOUT, stall).set(CURLOPT_LOW_SPEED_LIMIT, 1L).set(CURLOPT_LOW_SPEED_TIME, stall);
  if (options_.Debug) {
    setup.set(CURLOPT_DEBUGFUNCTION, &onDebug).set(CURLOPT_DEBUGDATA, &transfer).set(CURLOPT_VERBOSE, 1L);
  }
  if (setup.code() != CURLE_OK) return failure(api->easy_strerror(setup.code()));

  CURLcode code = api->easy_perform(request.handle());
  if (options_.Debug) trace.finish();
  if (transfer.tooLarge) {
    return failure(fmt::format("response body exceeds {} bytes", options_.MaxBodyBytes));
  }
  std::string reason = errorText[0] != '\0' ? errorText : api->easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) return failure(fmt::format("timed out ({})", reason));
  if (code != CURLE_OK) return failure(reason);
  Response response;
  api->easy_getinfo(request.handle(), CURLINFO_RESPONSE_CODE, &response.StatusCode);
  response.Body = std::move(transfer.body);
  return response;
}

}  // namespace qel::httplib
