// The block of server settings an administrator appends to an installer: a marker, then
// the Base64 text of a JSON object, together within the last 1023 bytes of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/config.hpp"
#include "platform/platform.hpp"

namespace qel::install {

// The installer has no block appended; callers recognise it by identity.
extern const base::ErrorIdentity ErrAppendConfigNotFound;

// The length of the window at the end of the file that the marker must lie in: an offset
// is examined when it is above zero and above the file size minus this.
inline constexpr uint64_t kBlockSearchWindow = 1024;

struct HostInfo {
  std::string Server;  // scheme, host and optional port
  std::string Username;
  std::string Password;
};

// Where the installer came from; exactly "plenar" switches release checks off.
using SourceType = std::string;

struct ExtraConfig {
  std::optional<HostInfo> Corvan;  // required when a block is present
  SourceType Source;
};

// The marker that announces the block. The program holds it only interleaved with "@",
// so that its own image never contains it.
std::string installerMarker();

// The offset of the block's marker in a file of fileSize bytes, given the file's bytes
// from windowStart to the end: the match nearest the end whose offset lies above zero
// and above fileSize - kBlockSearchWindow.
std::optional<uint64_t> findMarker(std::string_view window, uint64_t windowStart, uint64_t fileSize);

// The payload of the block of the file at path: every byte after the marker. A file
// without a block gives ErrAppendConfigNotFound. Only the file's last kilobyte is read.
base::Result<std::string> readAppendedPayload(const std::string& path);

// Base64 decoding (line breaks ignored), then lenient JSON decoding into ExtraConfig.
base::Result<ExtraConfig> parseExtraConfig(std::string_view payload);

// The block of the running executable, decoded.
base::Result<ExtraConfig> loadServerInfo();

// The server entry for the block's "corvan" object. A server address that cannot be
// parsed prints "err parse server '%s': %v\n" on out.
base::Result<config::RemoteConfig> convertRemote(const ExtraConfig& extra, platform::OutputStream& out);

// The image without any settings block: everything before the first marker wherever it
// stands, readable as a block or not, or the whole image when it has none. A block holds
// the password, readable to anyone who can read the file; no copy the installer or the
// update leaves behind keeps it.
std::string withoutSettingsBlock(std::string image);

// Rewrites the file at path without its settings block (mode 0755), when it has one.
base::Status removeSettingsBlock(const std::string& path);

// The installer image with the settings appended as a block (a block already at its end
// is replaced). The settings must be a JSON object with a "corvan" object, and the block
// must fit the search window.
base::Result<std::string> stampInstaller(std::string image, std::string_view settingsJson);

}  // namespace qel::install
