// The user's configuration file ~/.qel.yaml: the configured Corvan servers, the real git,
// per-plugin settings and the update switch, with reading, writing and server entries.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/value.hpp"
#include "platform/platform.hpp"

namespace qel::config {

// Returned, wrapped with the path, by Parse when the file does not exist.
extern const base::ErrorIdentity ErrConfigFileNotFound;

// The fixed table from API version name to API base path: "v1" -> "/api/v1",
// "v2" -> "/api/v2". Iterating it gives the version names in sorted order.
const std::map<std::string, std::string>& VersionTable();
// The version names, sorted: the choices the login offers.
std::vector<std::string> VersionNames();

struct GitConfig {
  std::string Path;  // full path of the real git executable
};

struct RemoteConfig {
  std::string Host;
  std::string Port;      // empty: the protocol's default
  std::string Protocol;  // "http" or "https"
  std::string Username;
  std::string Password;  // always the clear value in memory
  std::string ApiVersion;  // "v1", "v2"; empty means v1

  // "host:port", the port defaulting to 443 for "https" and 80 otherwise.
  std::string UniqueKey() const;
  // A bare host is compared with Host, a "host:port" with UniqueKey; exact comparisons.
  bool IsSameHost(std::string_view hostOrKey) const;
  // Whether git, reaching host over protocol at port (empty: the protocol's default port),
  // talks to this server: the one test of "this address belongs to this server" that the
  // credential helper and the in-scope decision share. Over http and https the protocol,
  // the host and the port must all be the server's, so that a password configured for one
  // service never goes to another listening on the same host. ssh has a port of its own
  // that the server's web address does not give: an ssh address is judged by its host.
  // Host names are compared exactly, letter case included.
  bool Serves(std::string_view protocol, std::string_view host, std::string_view port) const;
  // ApiVersion, or "v1" when empty.
  std::string GetApiVersion() const;
  // The table's base path for ApiVersion; the v1 path for an empty or unknown version.
  std::string APIBasePath() const;
  // UniqueKey directly followed by APIBasePath.
  std::string APIBaseDisplay() const;

  // The password as the file last held it in protected form, with the clear value it
  // stands for. While Password still equals that clear value the stored form is written
  // back unchanged, so that saving an untouched file does not rewrite it. Kept by the
  // file reader and writer only.
  struct StoredPassword {
    std::string clear;
    std::string sealed;
  };
  StoredPassword storedPassword;

  // Compares the six fields above; how the password was stored does not matter.
  bool operator==(const RemoteConfig& other) const;
};

struct Plugin {
  std::map<std::string, Value> Settings;
  bool operator==(const Plugin&) const = default;
};

struct UpdateConfig {
  bool Disabled = false;
};

struct Config {
  bool Debug = false;
  GitConfig Git;
  std::vector<RemoteConfig> Remotes;
  std::map<std::string, Plugin> Plugins;
  UpdateConfig Update;

  // Writes ~/.qel.yaml when its content would change.
  base::Status Save();
  // Writes the file at the path when its content would change: atomically (a temporary
  // file beside it, flushed and renamed), with mode 0600 as it holds credentials, and
  // with passwords in protected form.
  base::Status SaveFile(const std::string& path);
  void SetGitPath(std::string path) { Git.Path = std::move(path); }
  // Replaces the first remote with the same UniqueKey (printing "update remote %s\n" on
  // out), or appends the remote when there is none.
  void UpdateRemote(const RemoteConfig& remote, platform::OutputStream& out);
  void UpdateRemote(const RemoteConfig& remote);
};

// The first configured server that Serves the address, or null.
const RemoteConfig* ServerFor(const std::vector<RemoteConfig>& servers, std::string_view protocol,
                              std::string_view host, std::string_view port);

// The full path of the configuration file: the home folder joined with ".qel.yaml".
base::Result<std::string> FilePath();

// Reads ~/.qel.yaml; a missing file gives ErrConfigFileNotFound wrapped with
// "lookup config file %s failed". A true Debug lowers the logger's level to debug.
base::Result<Config> Parse();
// Whether a Parse error means there is no configuration at all: no home folder to hold
// one, or no file in it. Any other error is a configuration the user wrote that cannot be
// applied.
bool IsAbsent(const base::Error& error);
// Reads the file at the path, without touching the logger.
base::Result<Config> ParseFile(const std::string& path);

}  // namespace qel::config
