/*
 * Sends GET requests through libcurl, one at a time or side by side, and follows redirects itself
 * under its own rules. A call first fixes its deadline; each request is then prepared as an
 * exchange, run by libcurl, whose callbacks fill the exchange's transfer, and finished into a hop,
 * which is either an answer or the address to ask next. Cookies are kept per origin in the client
 * and outlive the call. They and the state of the wait notice change without a lock here, so calls
 * on one client must not overlap.
 */
#include "httplib/client.hpp"

#include <algorithm>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/text.hpp"
#include "httplib/ca_store.hpp"
#include "httplib/curl_global.hpp"
#include "httplib/trace.hpp"
#include "platform/connect_errors.hpp"
#include "log/log.hpp"

namespace qel::httplib {
namespace {

// What the callbacks of one transfer share.
struct Transfer {
  std::string body;
  // The largest body accepted, in bytes; a body of exactly this size still passes.
  size_t limit = 0;
  // Set by onBody, so that finish can tell a body over the limit from other write errors, which
  // libcurl reports with the same code.
  bool tooLarge = false;
  Trace* trace = nullptr;
  std::vector<std::string> setCookies;  // the values of the answer's Set-Cookie headers
  // Borrowed from the client's options. The function it points to may itself be empty, so
  // onProgress tests both the pointer and the function.
  const std::function<void(uint64_t, uint64_t)>* progress = nullptr;
  // The notice of a long wait: when it is due, whether it was given, and its line.
  std::optional<std::chrono::steady_clock::time_point> noticeAt;
  // Points to one flag of the client that all transfers of a call share, so requests sent together
  // print a single notice.
  bool* noticed = nullptr;
  std::string notice;
};

// Runs from the progress callback, so the notice appears at the first callback after it is due,
// not at that very moment.
void noticeLongWait(Transfer& transfer) {
  if (!transfer.noticeAt || *transfer.noticed || std::chrono::steady_clock::now() < *transfer.noticeAt) return;
  *transfer.noticed = true;
  // The flag is already set here, so when standard error is no terminal the line is dropped for
  // good and the terminal is not asked about again.
  auto err = platform::standardError();
  if (platform::isTerminal(err->nativeHandle())) err->write(transfer.notice);
}

// libcurl hands over one header line per call, without a terminating NUL. For "Set-Cookie:
// a=1\r\n" the value "a=1" is kept for finish to apply. Returning anything but the full length
// would abort the transfer, so lines of no interest return it too.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  constexpr std::string_view name = "set-cookie:";
  if (base::startsWithNoCase(line, name)) transfer->setCookies.emplace_back(base::trimmed(line.substr(name.size()), " \t\r\n"));
  return size * count;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  noticeLongWait(*transfer);
  // libcurl passes the total before the current count, while the caller's function takes the
  // current count first. Negative values are raised to 0, as the cast to unsigned would turn them
  // into huge numbers.
  if (transfer->progress != nullptr && *transfer->progress) {
    (*transfer->progress)(static_cast<uint64_t>(now < 0 ? 0 : now), static_cast<uint64_t>(total < 0 ? 0 : total));
  }
  // A nonzero value would make libcurl abort the transfer.
  return 0;
}

// Applies one Set-Cookie value to the cookies of its origin: "name=value" with attributes
// after ";"; a Max-Age of zero or less removes the cookie. The other attributes add
// nothing here: a cookie only ever goes back to the very origin that set it.
void keepCookie(std::map<std::string, std::string>& jar, std::string_view header) {
  // Without a ";" this is npos, so the substr below takes the whole header and the attribute loop
  // does not run.
  size_t semicolon = header.find(';');
  std::string_view pair = base::trimmed(header.substr(0, semicolon), " \t\r\n");
  size_t equals = pair.find('=');
  // A value without "=" or with nothing before it names no cookie and leaves the jar as it was.
  // The first "=" splits the pair, so "a=b=c" stores "b=c" under "a".
  if (equals == std::string_view::npos || equals == 0) return;
  std::string name(base::trimmed(pair.substr(0, equals), " \t\r\n"));
  bool expired = false;
  // Each round cuts the header after the last ";" found and looks at one attribute. "sid=abc;
  // Path=/; Max-Age=0" gives "Path=/", then "Max-Age=0", whose age "0" marks the cookie expired,
  // and "sid" is erased.
  while (semicolon != std::string_view::npos) {
    header.remove_prefix(semicolon + 1);
    semicolon = header.find(';');
    std::string_view attribute = base::trimmed(header.substr(0, semicolon), " \t\r\n");
    if (base::startsWithNoCase(attribute, "max-age=")) {
      std::string_view age = base::trimmed(attribute.substr(8), " \t\r\n");
      // The age is judged as text, so a long number cannot overflow: a leading "-" or nothing but
      // zeros means expired, an empty age does not. Each Max-Age overwrites the result, so the
      // last one counts.
      expired = !age.empty() && (age.front() == '-' || age.find_first_not_of('0') == std::string_view::npos);
    }
  }
  if (expired) {
    jar.erase(name);
  } else {
    jar[name] = std::string(base::trimmed(pair.substr(equals + 1), " \t\r\n"));
  }
}

// Joins the cookies in the map's name order: a=1 and b=2 become "a=1; b=2". An empty jar gives an
// empty line, which prepare avoids by checking first.
std::string cookieLine(const std::map<std::string, std::string>& jar) {
  std::string line;
  for (const auto& [name, value] : jar) line += (line.empty() ? "" : "; ") + name + "=" + value;
  return line;
}

// Other 3xx codes, such as 304, are answers that go back to the caller as they are.
bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The general format drops trailing zeros: 1500 ms reads "1.5 s" and 60000 ms reads "60 s".
std::string secondsText(std::chrono::milliseconds duration) {
  return fmt::format("{:g} s", static_cast<double>(duration.count()) / 1000.0);
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  // Checked before appending, so the stored body stays within the limit even when a single piece
  // would pass it.
  if (transfer->body.size() + length > transfer->limit) {
    transfer->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  transfer->body.append(data, length);
  return length;
}

// Installed only when Debug is set. The data has no terminating NUL, so it must be read by its
// size.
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
  Request() : handle_(curl_easy_init()) {}
  ~Request() {
    // The handle goes first because it still refers to the header list, which libcurl does not
    // copy.
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    if (headers_ != nullptr) curl_slist_free_all(headers_);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  CURL* handle() const { return handle_; }
  bool addHeader(const std::string& line) {
    // libcurl copies the line. On failure it returns null and leaves the old list intact, so
    // headers_ is replaced only on success and the destructor can still free what was added
    // before.
    curl_slist* next = curl_slist_append(headers_, line.c_str());
    if (next == nullptr) return false;
    headers_ = next;
    return true;
  }
  curl_slist* headers() const { return headers_; }

 private:
  CURL* handle_;
  curl_slist* headers_ = nullptr;
};

// Sets every option of one GET request; the first failure is reported.
class Setup {
 public:
  explicit Setup(CURL* handle) : handle_(handle) {}

  template <class T>
  Setup& set(CURLoption option, T value) {
    // After a failure the remaining calls do nothing, so a whole chain of options needs just one
    // look at code() at the end, and that gives the first error.
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(handle_, option, value);
    return *this;
  }
  // For options an older library may not know: the request still works without them.
  template <class T>
  Setup& setIfKnown(CURLoption option, T value) {
    if (code_ != CURLE_OK) return *this;
    CURLcode code = curl_easy_setopt(handle_, option, value);
    // An unknown option leaves the code at CURLE_OK; other errors are kept as in set().
    if (code != CURLE_UNKNOWN_OPTION) code_ = code;
    return *this;
  }
  CURLcode code() const { return code_; }

 private:
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

// Runs several prepared transfers side by side in this thread; the handles stay the
// caller's, and are taken out of the set again before it goes.
class MultiTransfer {
 public:
  MultiTransfer() : multi_(curl_multi_init()) {}
  ~MultiTransfer() {
    // Handles must leave the set before they are cleaned up themselves, so this object has to be
    // destroyed before their owners.
    for (CURL* handle : handles_) curl_multi_remove_handle(multi_, handle);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }
  MultiTransfer(const MultiTransfer&) = delete;
  MultiTransfer& operator=(const MultiTransfer&) = delete;

  void add(CURL* handle) {
    // Only accepted handles are remembered. A refused one is missing from the results of run(),
    // and its request keeps the "not sent" error performAll starts with.
    if (multi_ != nullptr && curl_multi_add_handle(multi_, handle) == CURLM_OK) handles_.push_back(handle);
  }

  // Every transfer's handle with its result code, once all have ended.
  std::vector<std::pair<CURL*, int>> run() {
    std::vector<std::pair<CURL*, int>> done;
    int running = static_cast<int>(handles_.size());
    // Perform moves all transfers on without blocking and updates the running count. Poll then
    // sleeps until there is activity or at most 1000 ms pass, which keeps the loop from spinning.
    // An error in either call leaves the loop.
    while (running > 0) {
      if (curl_multi_perform(multi_, &running) != CURLM_OK) break;
      collect(done);
      if (running > 0 && curl_multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
    // Picks up transfers that ended before an error broke the loop.
    collect(done);
    // A transfer the set gave up on without a word still gets an answer.
    for (CURL* handle : handles_) {
      bool reported = std::any_of(done.begin(), done.end(), [&](const auto& entry) { return entry.first == handle; });
      if (!reported) done.emplace_back(handle, static_cast<int>(CURLE_FAILED_INIT));
    }
    return done;
  }

 private:
  void collect(std::vector<std::pair<CURL*, int>>& done) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      // The message belongs to the multi handle and does not outlast it, so the handle and the
      // result code are copied out at once.
      if (message->msg == CURLMSG_DONE) done.emplace_back(message->easy_handle, static_cast<int>(message->data.result));
    }
  }

  CURLM* multi_;
  std::vector<CURL*> handles_;
};

// Where the request may go and how long it may take: the proxy, the protocols, the
// certificate authorities (the environment's, else the system's), the deadline and the stall
// limit.
void setLimits(Setup& setup, const ClientOptions& options, Transfer& transfer,
               std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!options.EnvironmentProxy) setup.set(CURLOPT_PROXY, "");
  setup.setIfKnown(CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl copies the names: the store need not outlive the request.
  const CAStore store = systemCAStore();
  if (store.File) setup.set(CURLOPT_CAINFO, store.File->c_str());
  if (store.Folder) setup.set(CURLOPT_CAPATH, store.Folder->c_str());
  if (deadline) {
    // Each hop gets what is left of the call's deadline: with 60 s in all and 45 s spent, the next
    // request may take 15000 ms. A deadline already passed gives 1 ms, because libcurl reads 0 as
    // no limit at all.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    setup.set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
  }
  const long stall = static_cast<long>(options.StallTimeout.count());
  // The stall limit serves twice: as the longest time for connecting, and as the time a transfer
  // may stay below LowSpeedBytes bytes a second before libcurl ends it.
  setup.set(CURLOPT_CONNECTTIMEOUT, stall)
      .set(CURLOPT_LOW_SPEED_LIMIT, options.LowSpeedBytes)
      .set(CURLOPT_LOW_SPEED_TIME, stall);
  // libcurl calls the debug function only while verbose is on, so the three options belong
  // together.
  if (options.Debug) {
    setup.set(CURLOPT_DEBUGFUNCTION, &onDebug).set(CURLOPT_DEBUGDATA, &transfer).set(CURLOPT_VERBOSE, 1L);
  }
}

// What a request waits for and how long it may still wait, in one line.
std::string waitNotice(const ClientOptions& options, const std::string& url) {
  // The query is cut off before the password is masked, so neither appears in the notice.
  std::string shown = log::maskUrlPassword(url.substr(0, url.find('?')));
  size_t scheme = shown.find("://");
  // The search starts behind "://" so that its slashes are not taken for the path. With https,
  // "host:8443/api?x=1" gives a server ending in "host:8443" and the path "/api"; an address
  // without a path shows "/".
  size_t pathAt = shown.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  std::string path = pathAt == std::string::npos ? "/" : shown.substr(pathAt);
  std::string server = pathAt == std::string::npos ? shown : shown.substr(0, pathAt);
  std::string limit = options.Timeout ? fmt::format("gives up after {} in all", secondsText(*options.Timeout))
                                      : fmt::format("gives up after {} without a byte",
                                                    secondsText(options.StallTimeout));
  return fmt::format("qel: waiting for the server at {} to answer GET {} (qel {})\n", server, path, limit);
}

}  // namespace

// A deadline may be passed only together with a set Timeout, which is read here without a check;
// deadlineFromNow keeps that rule. The deadline is tested first, then libcurl's wording for a slow
// transfer, and any other timeout, such as one while connecting, keeps libcurl's own text.
std::string timeoutDetail(const ClientOptions& options, std::optional<std::chrono::steady_clock::time_point> deadline,
                          const std::string& reason) {
  // curl's own clock ends the transfer at the deadline it was given, which its timer may
  // reach a few milliseconds before ours does: its words for that end count as well.
  const bool wholeAnswerLimit = reason.starts_with("Operation timed out after");
  if (deadline && (wholeAnswerLimit || std::chrono::steady_clock::now() >= *deadline)) {
    return fmt::format("timed out (no complete answer within {}: the server is too slow)", secondsText(*options.Timeout));
  }
  if (reason.find("too slow") != std::string::npos) {
    return fmt::format("timed out (the server sent less than {} bytes a second for {})", options.LowSpeedBytes,
                       secondsText(options.StallTimeout));
  }
  return fmt::format("timed out ({})", reason);
}

// Limits the whole exchange, redirects included, to 60 s unless QEL_API_DEADLINE says otherwise,
// and has a notice given once the wait passes 2 s.
ClientOptions APIOptions() {
  ClientOptions options;
  options.Timeout = platform::secondsFromEnv("QEL_API_DEADLINE", std::chrono::seconds(60));
  options.WaitNoticeAfter = std::chrono::seconds(2);
  return options;
}

// Sets a limit on slowness rather than on the whole time, so a large file may take as long as it
// needs while at least 1024 bytes a second arrive.
ClientOptions DownloadOptions() {
  ClientOptions options;
  options.Redirects = RedirectRule::HttpsOnly;
  options.LowSpeedBytes = 1024;
  auto slow = platform::secondsFromEnv("QEL_DOWNLOAD_LOW_SPEED_TIME", std::chrono::seconds(30));
  // The cast cuts to whole seconds, and the floor of 1 s keeps a 0 from reaching libcurl, which
  // would switch the low-speed check off.
  options.StallTimeout = std::max(std::chrono::seconds(1), std::chrono::duration_cast<std::chrono::seconds>(slow));
  return options;
}

// The system's numbers for a refused connection and an unreachable network or host, as
// libcurl reports them.
constexpr long kRefused = platform::kConnectionRefused, kNetUnreachable = platform::kNetworkUnreachable,
               kHostUnreachable = platform::kHostUnreachable;

// Gives the end of the hint that finish builds after "cannot be reached:". The system's error
// number matters only for a failed connection, where one libcurl code covers several causes.
std::string TransportWords(int curlCode, long systemErrno) {
  switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "its name could not be resolved (check the host name and the network)";
    case CURLE_COULDNT_CONNECT:
      if (systemErrno == kRefused) return "the connection was refused (nothing answers on that port)";
      if (systemErrno == kNetUnreachable || systemErrno == kHostUnreachable) {
        return "the network or the host is unreachable";
      }
      return "no connection could be made";
    case CURLE_OPERATION_TIMEDOUT:
      return "it did not answer in time";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return "its TLS certificate could not be verified (SSL_CERT_FILE can name a private certificate authority)";
    case CURLE_SSL_CONNECT_ERROR:
      return "the TLS connection could not be set up";
    case CURLE_GOT_NOTHING:
      return "it closed the connection without an answer";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return "the connection broke off";
    default:
      return "the transfer failed";
  }
}

// Reduces a URL to lower-case scheme, host and explicit port, so that addresses of the same server
// compare equal as text. Anything but http and https, or a URL without a host, gives an empty
// string, and callers treat that as no origin at all.
std::string OriginOf(std::string_view url) {
  size_t colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += base::lowerAscii(c);
  if (scheme != "http" && scheme != "https") return {};
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User and password end at the last "@" of the authority; they are no part of the origin.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  size_t close = authority.rfind(']');
  size_t portColon = authority.rfind(':');
  // A colon inside the brackets of an IPv6 address is no port separator. In "[::1]:8080" the last
  // colon comes after "]" and the port is 8080; in "[::1]" it comes before, so the whole text is
  // the host.
  if (portColon != std::string_view::npos && (close == std::string_view::npos || portColon > close)) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty()) return {};
  std::string origin = scheme + "://";
  for (char c : host) origin += base::lowerAscii(c);
  // A missing or empty port becomes the scheme's default, so an https host with and without ":443"
  // is one origin.
  return origin + ":" + std::string(port.empty() ? (scheme == "https" ? "443" : "80") : port);
}

// The outcome of one request of a chain of redirects.
struct HTTPClient::Hop {
  Response response;
  std::string location;  // the absolute target of a redirect; empty otherwise
};

HTTPClient::HTTPClient(ClientOptions options) : options_(std::move(options)) {
  // Without a stream from the caller the trace goes to standard error, so prepare has one to hand
  // to each exchange.
  if (!options_.Trace) options_.Trace = platform::standardError();
}

HTTPClient::~HTTPClient() = default;

base::Result<Response> HTTPClient::Get(const std::string& url, const std::vector<Header>& headers) {
  // Taken once for the whole call: redirects use up the same time and do not start it anew.
  const auto deadline = deadlineFromNow();
  return follow(url, headers, deadline, perform(url, headers, deadline));
}

// The first requests run side by side; their redirects are then followed one request after
// another, in order, all against one deadline. The answer at index i belongs to the request at
// index i, and a failure takes only its own place.
std::vector<base::Result<Response>> HTTPClient::GetAll(const std::vector<GetRequest>& requests) {
  const auto deadline = deadlineFromNow();
  std::vector<base::Result<Hop>> firstHops = performAll(requests, deadline);
  std::vector<base::Result<Response>> responses;
  responses.reserve(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    responses.push_back(follow(requests[i].url, requests[i].headers, deadline, std::move(firstHops[i])));
  }
  return responses;
}

// Must run before prepare, which copies the time the notice is due and points the transfer at the
// flag reset here.
std::optional<std::chrono::steady_clock::time_point> HTTPClient::deadlineFromNow() {
  // Requests sent together say once between them that they wait.
  if (options_.WaitNoticeAfter) waitNoticeAt_ = std::chrono::steady_clock::now() + *options_.WaitNoticeAfter;
  waitNoticed_ = false;
  if (!options_.Timeout) return std::nullopt;
  return std::chrono::steady_clock::now() + *options_.Timeout;
}

// Takes the first hop already done, so that Get and GetAll share the redirect rules; later hops
// are performed here one by one. Any failed hop ends the chain with its error.
base::Result<Response> HTTPClient::follow(const std::string& url, const std::vector<Header>& headers,
                                          std::optional<std::chrono::steady_clock::time_point> deadline,
                                          base::Result<Hop> first) {
  constexpr int kMaxRedirects = 10;
  const std::string firstOrigin = OriginOf(url);
  std::string current = url;
  for (int hop = 0;; ++hop) {
    if (hop > 0) {
      // The caller's headers (an Authorization above all) are for the origin it asked.
      static const std::vector<Header> kNone;
      // Compared with the first origin, not the previous one: a chain that leaves and comes back
      // gets the caller's headers again. Cookies are chosen separately, by the origin of each
      // address, in prepare.
      bool sameOrigin = !firstOrigin.empty() && OriginOf(current) == firstOrigin;
      first = perform(current, sameOrigin ? headers : kNone, deadline);
    }
    TRY_ASSIGN(Hop answer, std::move(first));
    // A redirect status without a target has nowhere to go and is returned as an ordinary answer.
    if (!isRedirect(answer.response.StatusCode) || answer.location.empty()) return std::move(answer.response);

    auto refused = [&](std::string_view why) {
      return base::fail(fmt::format("Get \"{}\": redirect to \"{}\" refused: {}", log::maskUrlPassword(url),
                                    log::maskUrlPassword(answer.location), why));
    };
    // Hop 0 is the original request, so ten redirects are followed, eleven requests in all, and
    // another redirect in the last answer is refused.
    if (hop == kMaxRedirects) return refused(fmt::format("more than {} redirects", kMaxRedirects));
    std::string target = OriginOf(answer.location);
    if (target.empty()) return refused("only http and https addresses are followed");
    // OriginOf writes the scheme in lower case, so this prefix test also fits a target spelled
    // "HTTPS".
    bool toHttps = target.rfind("https://", 0) == 0;
    if (options_.Redirects == RedirectRule::HttpsOnly && !toHttps) {
      return refused("release files are only taken from https addresses");
    }
    // Compared with the address just asked, so a chain may move from http to https but not back.
    if (!toHttps && OriginOf(current).rfind("https://", 0) == 0) {
      return refused("an https request never continues over plain http");
    }
    log::debugf("follow redirect to {}", log::maskUrlPassword(answer.location));
    current = answer.location;
  }
}

// Everything one request holds while it is on the way: libcurl keeps pointers to all of it.
struct HTTPClient::Exchange {
  Exchange(std::string target, std::shared_ptr<platform::OutputStream> out) : url(std::move(target)), trace(std::move(out)) {}
  std::string url;
  std::string origin;
  Request request;
  Trace trace;
  Transfer transfer;
  // Stays empty when libcurl has no message of its own; finish then uses the general text for the
  // code.
  char errorText[CURL_ERROR_SIZE] = {};
};

base::Result<std::unique_ptr<HTTPClient::Exchange>> HTTPClient::prepare(
    const std::string& url, const std::vector<Header>& headers,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  // libcurl's global setup has to come before the first handle, which the exchange creates.
  TRY(initCurl());
  auto failure = [&](std::string_view detail) {
    return base::fail(fmt::format("Get \"{}\": {}", log::maskUrlPassword(url), detail));
  };

  // A new handle for every request: nothing of an earlier request is carried over but
  // the cookies of this origin.
  auto exchange = std::make_unique<Exchange>(url, options_.Trace);
  // The exchange lives on the heap, so passing its pointer on to perform or performAll does not
  // move what libcurl points to.
  Request& request = exchange->request;
  if (request.handle() == nullptr) return failure("cannot create a curl handle");
  for (const auto& header : headers) {
    if (!request.addHeader(header.Name + ": " + header.Value)) return failure("out of memory");
  }
  exchange->origin = OriginOf(url);
  // Finds nothing for an empty origin, since finish stores no cookies under one.
  if (auto jar = cookies_.find(exchange->origin); jar != cookies_.end() && !jar->second.empty()) {
    if (!request.addHeader("Cookie: " + cookieLine(jar->second))) return failure("out of memory");
  }
  Transfer& transfer = exchange->transfer;
  transfer.limit = options_.MaxBodyBytes;
  transfer.trace = &exchange->trace;
  transfer.progress = &options_.OnProgress;
  if (options_.WaitNoticeAfter) {
    transfer.noticeAt = waitNoticeAt_;
    transfer.noticed = &waitNoticed_;
    transfer.notice = waitNotice(options_, url);
  }

  Setup setup(request.handle());
  // Redirects stay off in libcurl because follow must check each target and choose its headers.
  // Each request opens its own connection and closes it afterwards, even among transfers run side
  // by side. Certificate and host name are both checked, and no signals are used for timeouts.
  setup.set(CURLOPT_URL, exchange->url.c_str())
      .set(CURLOPT_HTTPGET, 1L)
      .set(CURLOPT_HTTPHEADER, request.headers())
      .set(CURLOPT_FORBID_REUSE, 1L)
      .set(CURLOPT_FRESH_CONNECT, 1L)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_ERRORBUFFER, exchange->errorText)
      .set(CURLOPT_WRITEFUNCTION, &onBody)
      .set(CURLOPT_WRITEDATA, &transfer)
      .set(CURLOPT_HEADERFUNCTION, &onHeader)
      .set(CURLOPT_HEADERDATA, &transfer);
  // libcurl calls the progress function only when NOPROGRESS is 0, and the wait notice depends on
  // those calls even if the caller wants no progress.
  if (options_.OnProgress || options_.WaitNoticeAfter) {
    setup.set(CURLOPT_XFERINFOFUNCTION, &onProgress).set(CURLOPT_XFERINFODATA, &transfer).set(CURLOPT_NOPROGRESS, 0L);
  }
  setLimits(setup, options_, transfer, deadline);
  if (setup.code() != CURLE_OK) return failure(curl_easy_strerror(setup.code()));
  return exchange;
}

// Must run while the exchange still exists, and once per exchange, as it moves the body out.
base::Result<HTTPClient::Hop> HTTPClient::finish(Exchange& exchange, int result,
                                                 std::optional<std::chrono::steady_clock::time_point> deadline) {
  const auto code = static_cast<CURLcode>(result);
  const std::string& url = exchange.url;
  const std::string& origin = exchange.origin;
  CURL* handle = exchange.request.handle();
  Transfer& transfer = exchange.transfer;
  auto failure = [&](std::string_view detail) {
    return base::fail(fmt::format("Get \"{}\": {}", log::maskUrlPassword(url), detail));
  };
  if (options_.Debug) exchange.trace.finish();
  // Done before any failure is looked at, so cookies from an answer that broke off or grew too
  // large are kept too.
  if (!origin.empty()) {
    for (const auto& header : transfer.setCookies) keepCookie(cookies_[origin], header);
  }
  // Must come before the test of the code: libcurl reports the stop made by onBody as a plain
  // write error, which would read as an unreachable server.
  if (transfer.tooLarge) {
    return failure(fmt::format("response body exceeds {} bytes", options_.MaxBodyBytes));
  }
  std::string reason = exchange.errorText[0] != '\0' ? exchange.errorText : curl_easy_strerror(code);
  // The report stays curl's; the hint says in words why the server gave no answer.
  auto unreachable = [&](std::string_view detail) {
    long systemErrno = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &systemErrno);
    std::string server = origin.empty() ? url : origin;
    return base::fail(failure(detail).value().withHint(
        fmt::format("hint: the server {} cannot be reached: {}", server, TransportWords(code, systemErrno))));
  };
  if (code == CURLE_OPERATION_TIMEDOUT) return unreachable(timeoutDetail(options_, deadline, reason));
  if (code != CURLE_OK) return unreachable(reason);
  Hop hop;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &hop.response.StatusCode);
  if (isRedirect(hop.response.StatusCode)) {
    char* location = nullptr;
    // With redirects off in libcurl, this gives the address it would have gone to, already made
    // absolute. The text belongs to the handle and is copied before the handle goes.
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      hop.location = location;
    }
  }
  hop.response.Body = std::move(transfer.body);
  return hop;
}

base::Result<HTTPClient::Hop> HTTPClient::perform(const std::string& url, const std::vector<Header>& headers,
                                                  std::optional<std::chrono::steady_clock::time_point> deadline) {
  TRY_ASSIGN(std::unique_ptr<Exchange> exchange, prepare(url, headers, deadline));
  CURLcode code = curl_easy_perform(exchange->request.handle());
  return finish(*exchange, code, deadline);
}

std::vector<base::Result<HTTPClient::Hop>> HTTPClient::performAll(
    const std::vector<GetRequest>& requests, std::optional<std::chrono::steady_clock::time_point> deadline) {
  // One place per request, so results can be filled in by index in whatever order the transfers
  // end.
  std::vector<base::Result<Hop>> hops(requests.size(), base::Result<Hop>(base::fail("not sent")));
  std::vector<std::unique_ptr<Exchange>> exchanges(requests.size());
  // Declared after the exchanges and so destroyed before them: the handles leave the set before
  // their owners clean them up.
  MultiTransfer multi;
  for (size_t i = 0; i < requests.size(); ++i) {
    auto prepared = prepare(requests[i].url, requests[i].headers, deadline);
    if (!prepared) {
      // A request that cannot be prepared keeps its error and an empty exchange, while the others
      // still go out. All are prepared before any runs, so cookies from one answer do not reach
      // the others' first requests.
      hops[i] = base::fail(prepared.error());
      continue;
    }
    exchanges[i] = std::move(*prepared);
    multi.add(exchanges[i]->request.handle());
  }
  for (auto& [handle, code] : multi.run()) {
    for (size_t i = 0; i < exchanges.size(); ++i) {
      // Results come in the order the transfers end and are matched to their request by handle;
      // empty exchanges are passed over.
      if (exchanges[i] && exchanges[i]->request.handle() == handle) hops[i] = finish(*exchanges[i], code, deadline);
    }
  }
  return hops;
}

}  // namespace qel::httplib
