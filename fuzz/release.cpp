// The release server's answer to the newest-release lookup. Beyond not crashing: the
// answer reads only when it starts with "v", the version holds no blank, a flag comes
// only with exactly two words, and a version the updater would act on (a valid one; an
// invalid one is lower than every release) cannot change the download address's path.
#include "meta/release.hpp"
#include "meta/semver.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const std::string_view body = fuzz::asText(data, size);
  auto remote = meta::parseLatestVersion(body);
  fuzz::check(remote.has_value() == (!body.empty() && body[0] == 'v'), "reads exactly when it starts with v");
  if (!remote) return 0;
  fuzz::check(remote->Version.find(' ') == std::string::npos, "no blank in the version", remote->Version);
  fuzz::check(body.substr(0, remote->Version.size()) == remote->Version, "the version is the first word");
  if (!remote->Flag.empty()) {
    fuzz::check(body == remote->Version + " " + remote->Flag, "a flag only as the second of two words");
  }
  if (meta::IsValidVersion(remote->Version)) {
    for (char c : remote->Version) {
      const bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                        c == '-' || c == '+';
      fuzz::check(safe, "a version acted on is safe in a download path", remote->Version);
    }
  }
  return 0;
}
