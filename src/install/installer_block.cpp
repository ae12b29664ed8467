#include "install/installer_block.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "install/server_url.hpp"
#include "corvan/json_lookup.hpp"
#include "log/log.hpp"
#include "platform/protect_text.hpp"
#include "runtime/runtime.hpp"

namespace qel::install {

const base::ErrorIdentity ErrAppendConfigNotFound{"append config not found in binary file"};

namespace {

using corvan::Json;

// The marker's bytes with "@" between them; removing every "@" gives the marker. Read
// through a volatile pointer so that no compiler folds the marker itself into the image,
// where the search could find it.
constexpr char kInterleavedMarker[] = "~@Q@E@L@~@S@E@T@U@P";
static_assert(sizeof(kInterleavedMarker) - 1 == 19);

std::string describeKind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "number";
  }
}

// The text the installer prints after "failed to load server info: " for a settings block
// whose value has the wrong kind; administrators' scripts match these exact words.
base::Error mismatch(const Json& value, std::string_view field, std::string_view type) {
  return base::Error(fmt::format("json: cannot unmarshal {} into field {} of type {}", describeKind(value), field, type));
}

base::Status decodeString(const Json& object, std::string_view key, std::string_view field, std::string& out) {
  const Json* value = corvan::FindField(object, key);
  if (value == nullptr || value->is_null()) return base::ok();
  if (!value->is_string()) return base::fail(mismatch(*value, field, "string"));
  out = value->get<std::string>();
  return base::ok();
}

base::Status decodeHost(const Json& object, std::string_view key, std::string_view field,
                        std::optional<HostInfo>& out) {
  const Json* value = corvan::FindField(object, key);
  if (value == nullptr || value->is_null()) return base::ok();
  if (!value->is_object()) return base::fail(mismatch(*value, field, "HostInfo"));
  HostInfo host;
  TRY(decodeString(*value, "server", "HostInfo.server", host.Server));
  TRY(decodeString(*value, "username", "HostInfo.username", host.Username));
  TRY(decodeString(*value, "password", "HostInfo.password", host.Password));
  out = std::move(host);
  return base::ok();
}

std::string withoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The installer's own file is read with the standard library's streams rather than the
// platform layer: its two failures are reported differently (an open failure is returned, a
// read failure ends the program with its own fixed text), and the platform's whole-file read
// does not tell them apart.
std::string systemError() { return std::strerror(errno); }

}  // namespace

std::string installerMarker() {
  const volatile char* source = kInterleavedMarker;
  std::string marker;
  for (size_t i = 0; i + 1 < sizeof(kInterleavedMarker); ++i) {
    char c = source[i];
    if (c != '@') marker += c;
  }
  return marker;
}

std::optional<uint64_t> findMarker(std::string_view window, uint64_t windowStart, uint64_t fileSize) {
  const std::string marker = installerMarker();
  if (fileSize < marker.size()) return std::nullopt;
  // Lowest offset examined: above zero and above fileSize - kBlockSearchWindow.
  uint64_t lowest = fileSize > kBlockSearchWindow ? fileSize - kBlockSearchWindow + 1 : 1;
  // The first match from the end wins; rfind only reports matches that end inside the
  // window, and the window ends where the file does.
  size_t found = window.rfind(marker);
  if (found == std::string_view::npos || windowStart + found < lowest) return std::nullopt;
  return windowStart + found;
}

base::Result<std::string> readAppendedPayload(const std::string& path) {
  std::filesystem::path native(std::u8string(path.begin(), path.end()));
  std::ifstream file(native, std::ios::binary);
  if (!file) return base::fail(fmt::format("open {}: {}", path, systemError()));
  file.seekg(0, std::ios::end);
  std::streamoff size = file.tellg();
  if (size < 0) return base::fail(fmt::format("stat {}: {}", path, systemError()));
  uint64_t fileSize = static_cast<uint64_t>(size);

  // Every offset that can be examined lies in the last kBlockSearchWindow - 1 bytes, and
  // the payload runs from there to the end, so one read of that tail serves both.
  uint64_t windowStart = fileSize > kBlockSearchWindow - 1 ? fileSize - (kBlockSearchWindow - 1) : 0;
  std::string window(static_cast<size_t>(fileSize - windowStart), '\0');
  file.seekg(static_cast<std::streamoff>(windowStart));
  file.read(window.data(), static_cast<std::streamsize>(window.size()));
  if (!file) return base::fail(base::Error(fmt::format("Error reading file: {}", systemError())).asOutcome());

  auto offset = findMarker(window, windowStart, fileSize);
  if (!offset) return base::fail(base::Error(ErrAppendConfigNotFound));
  return window.substr(static_cast<size_t>(*offset - windowStart) + installerMarker().size());
}

base::Result<ExtraConfig> parseExtraConfig(std::string_view payload) {
  TRY_ASSIGN(std::string text, platform::protect::base64Decode(withoutLineBreaks(payload)));
  TRY_ASSIGN(Json value, corvan::ParseJson(text));
  ExtraConfig extra;
  if (value.is_null()) return extra;
  if (!value.is_object()) return base::fail(mismatch(value, "ExtraConfig", "ExtraConfig"));
  TRY(decodeHost(value, "corvan", "ExtraConfig.corvan", extra.Corvan));
  TRY(decodeString(value, "source", "ExtraConfig.source", extra.Source));
  return extra;
}

base::Result<ExtraConfig> loadServerInfo() {
  TRY_ASSIGN(std::string payload, readAppendedPayload(runtime::current().Command->Path));
  return parseExtraConfig(payload);
}

base::Result<config::RemoteConfig> convertRemote(const ExtraConfig& extra, platform::OutputStream& out) {
  if (!extra.Corvan) return base::fail("corvan not defined in extra config");
  const HostInfo& host = *extra.Corvan;
  // A bare "host" or "host:port" is an http address, as the administrator's guide says; a
  // URL parser would read it as a path (or a scheme) without a host.
  std::string address = host.Server;
  if (address.find("://") == std::string::npos) address = (address.rfind("//", 0) == 0 ? "http:" : "http://") + address;
  auto url = parseServerURL(address);
  if (!url) {
    out.write(fmt::format("err parse server '{}': {}\n", host.Server, url.error().message()));
    return base::fail(url.error());
  }
  if (url->Hostname.empty()) {
    // A server entry without a host would answer every credential request without one.
    out.write(fmt::format("err parse server '{}': no host name\n", host.Server));
    return base::fail(fmt::format("the server address \"{}\" names no host", host.Server));
  }
  config::RemoteConfig remote;
  remote.Protocol = url->Scheme.empty() ? "http" : url->Scheme;
  remote.Host = url->Hostname;
  remote.Port = url->Port;
  remote.Username = host.Username;
  remote.Password = host.Password;
  return remote;
}

base::Result<std::string> stampInstaller(std::string image, std::string_view settingsJson) {
  auto value = corvan::ParseJson(settingsJson);
  const Json* corvanServer = value && value->is_object() ? corvan::FindField(*value, "corvan") : nullptr;
  if (corvanServer == nullptr || !corvanServer->is_object()) {
    return base::fail("the settings must be a JSON object with a \"corvan\" object");
  }
  std::string block = installerMarker() + platform::protect::base64Encode(value->dump());
  if (block.size() > kBlockSearchWindow - 1) {
    return base::fail(fmt::format("the settings block takes {} bytes; at most {} fit", block.size(),
                                  kBlockSearchWindow - 1));
  }
  return withoutSettingsBlock(std::move(image)) + block;
}

std::string withoutSettingsBlock(std::string image) {
  // Not the search for the block to read: whatever follows a marker anywhere may hold a
  // password, whether or not it could be read as a block (too long for the window, not
  // Base64, not JSON, a second block). The program's own image never holds the marker.
  if (size_t marker = image.find(installerMarker()); marker != std::string::npos) image.resize(marker);
  return image;
}

base::Status removeSettingsBlock(const std::string& path) {
  TRY_ASSIGN(std::string image, platform::readFile(path));
  std::string stripped = withoutSettingsBlock(image);
  if (stripped.size() == image.size()) return base::ok();
  return platform::writeFileAtomic(path, stripped, 0755);
}

}  // namespace qel::install
