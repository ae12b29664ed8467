/*
 * Finds the newest release by asking a server over https, and builds download addresses for this
 * build's platform. Both the lookup and DownloadURL start from ReleaseServer, so the environment
 * override and the https check apply to each. GetLatestVersion fetches a short text answer and
 * leaves its reading to parseLatestVersion, and LatestVersionText reduces a failure to an empty
 * result.
 */
#include "meta/release.hpp"

#include <chrono>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "httplib/client.hpp"
#include "log/log.hpp"
#include "meta/build_info.hpp"
#include "platform/platform.hpp"

namespace qel::meta {
namespace {

// Long enough for a slow but working server, short enough that an unreachable one never
// holds up the push or commit it follows.
constexpr std::chrono::seconds kLookupTimeout{5};
// The answer is one short line; anything longer is not a release server's answer.
constexpr size_t kLookupMaxBytes = 4096;

// Every blank separates, so n blanks give n + 1 pieces, some perhaps empty: "v1 " gives "v1" and
// "". The result holds at least one piece, which lets parseLatestVersion call front().
std::vector<std::string> splitAtBlanks(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t blank = text.find(' ', start);
    pieces.emplace_back(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return pieces;
    start = blank + 1;
  }
}

// One of the two words of the build's platform ("linux/amd64").
std::string platformWord(bool second) {
  std::string_view platform = Platform;
  size_t slash = platform.find('/');
  // Without a slash the whole text is the system word and the processor word is empty.
  if (slash == std::string_view::npos) return std::string(second ? std::string_view() : platform);
  return std::string(second ? platform.substr(slash + 1) : platform.substr(0, slash));
}

}  // namespace

base::Result<std::string> ReleaseServer() {
  std::string base = QEL_RELEASE_SERVER;
  if (auto override = platform::getEnv("QEL_RELEASE_SERVER"); override && !override->empty()) base = *override;
  constexpr std::string_view scheme = "https://";
  // Refusing a "/" right after the scheme also guarantees that the loop below, which strips
  // trailing slashes, stops at a host character and never empties the string.
  if (!qel::base::startsWithNoCase(base, scheme) || base.size() == scheme.size() || base[scheme.size()] == '/') {
    return base::fail(fmt::format("release server address \"{}\" is not an https address", base));
  }
  while (base.back() == '/') base.pop_back();
  return base;
}

base::Result<RemoteVersion> parseLatestVersion(std::string_view body) {
  if (body.empty() || body.front() != 'v') return base::fail("invalid latest version");
  std::vector<std::string> pieces = splitAtBlanks(body);
  RemoteVersion remote;
  remote.Version = pieces.front();
  // The flag is taken only from an answer of exactly two pieces; otherwise it stays empty.
  if (pieces.size() == 2) remote.Flag = pieces[1];
  return remote;
}

base::Result<RemoteVersion> GetLatestVersion() {
  TRY_ASSIGN(std::string base, ReleaseServer());
  // The time makes the address change from second to second, so an answer cached under an earlier
  // address does not match.
  std::string url = fmt::format("{}/qel/release/latest?t={}", base, static_cast<long long>(std::time(nullptr)));
  httplib::ClientOptions options;
  options.Debug = log::logger().level() == log::Level::Debug;
  options.Timeout = kLookupTimeout;
  // What the answer names is downloaded to replace the program: no hop may be unauthenticated.
  options.Redirects = httplib::RedirectRule::HttpsOnly;
  options.MaxBodyBytes = kLookupMaxBytes;
  httplib::HTTPClient client(options);
  TRY_ASSIGN(httplib::Response response, client.Get(url));
  auto latest = parseLatestVersion(response.Body);
  // The body alone decides whether the answer names a release; the HTTP status only goes into the
  // hint.
  if (!latest) {
    return base::fail(latest.error().withHint(fmt::format(
        "hint: the release server {} names no release (its answer to /qel/release/latest had status {}): none is "
        "published there yet; ask the administrator who publishes qel's releases",
        base, response.StatusCode)));
  }
  return latest;
}

std::optional<std::string> LatestVersionText() {
  auto latest = GetLatestVersion();
  if (!latest) return std::nullopt;
  return latest->Version;
}

std::string ReleaseOS() { return platformWord(false); }

std::string ReleaseArch() { return platformWord(true); }

base::Result<std::string> DownloadURL(std::string_view version) {
  TRY_ASSIGN(std::string base, ReleaseServer());
  // Version "v0.4.2" on a "linux/amd64" build gives the path /qel/v0.4.2/linux/amd64/ followed by
  // the installer's name.
  return fmt::format("{}/qel/{}/{}/{}/{}", base, version, ReleaseOS(), ReleaseArch(),
                     platform::exeName("qel-installer"));
}

}  // namespace qel::meta
