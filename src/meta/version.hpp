// The version printout: the build information and the configured servers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "platform/platform.hpp"

namespace qel::meta {

// Looks up the newest release; empty when the lookup failed. Injected so that the
// printout can be shown without a release server.
using LatestLookup = std::function<std::optional<std::string>()>;

// Writes "Qel info:" with the release (and the newer one when the lookup found it), build
// time, commit and platform, then the configured servers, if any.
void ShowVersion(const std::vector<config::RemoteConfig>& remotes, platform::OutputStream& out,
                 const LatestLookup& lookup);

}  // namespace qel::meta
