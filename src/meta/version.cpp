/*
 * Gathers the build information, an optional newer release and the configured servers into one
 * text and writes it with a single call.
 */
#include "meta/version.hpp"

#include <fmt/format.h>

#include "meta/build_info.hpp"
#include "meta/semver.hpp"

namespace qel::meta {

void ShowVersion(const std::vector<config::RemoteConfig>& remotes, platform::OutputStream& out,
                 const LatestLookup& lookup) {
  // An empty lookup function is allowed and counts as a failed lookup.
  std::optional<std::string> latest = lookup ? lookup() : std::nullopt;
  std::string text = "Qel info:\n";
  // Compare puts an invalid version below every valid one, so a malformed answer is never shown as
  // newer.
  if (latest && Compare(*latest, Release) > 0) {
    text += fmt::format("  Release: {} (latest {})\n", Release, *latest);
  } else {
    text += fmt::format("  Release: {}\n", Release);
  }
  text += fmt::format("  BuildTime: {}\n  GitCommit: {}\n  Platform: {}\n", BuildTime, GitCommit, Platform);
  if (!remotes.empty()) {
    text += "  APIs:\n";
    for (const auto& remote : remotes) {
      text += fmt::format("    - host: {}\n      version: {}\n      api_base: {}\n", remote.UniqueKey(),
                          remote.GetApiVersion(), remote.APIBaseDisplay());
    }
  }
  out.write(text);
}

}  // namespace qel::meta
