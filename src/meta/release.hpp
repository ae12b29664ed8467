// The maker's release server: where it is, the newest-release lookup, and the address of
// a release's download.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::meta {

// The answer of the newest-release lookup.
struct RemoteVersion {
  std::string Version;
  std::string Flag;  // empty or "required"
};

// The release server's base address without a trailing "/": the QEL_RELEASE_SERVER
// environment variable when set (mirrors, tests), otherwise the address the build was
// configured with. Anything but an https address is refused, since what is downloaded
// from there replaces the tool itself.
base::Result<std::string> ReleaseServer();

// Reads the lookup's answer: the bare version, or the version, one blank and the flag.
// Nothing is trimmed.
base::Result<RemoteVersion> parseLatestVersion(std::string_view body);

// Asks the release server for the newest release. The lookup is never essential to the
// command around it, so it gives up after a few seconds.
base::Result<RemoteVersion> GetLatestVersion();

// The newest release's version, or nothing when the lookup failed: the version display
// says nothing about a failed lookup.
std::optional<std::string> LatestVersionText();

// The operating system and processor words of this build ("linux", "amd64").
std::string ReleaseOS();
std::string ReleaseArch();

// The address of a release's installer for this platform:
// base + "/qel/<version>/<os>/<arch>/<installer file name>".
base::Result<std::string> DownloadURL(std::string_view version);

}  // namespace qel::meta
