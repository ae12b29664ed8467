// Reading and writing the configuration file, and changing its server entries.
#include "config/config.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "config/codec.hpp"
#include "log/log.hpp"

namespace qel::config {

const base::ErrorIdentity ErrConfigFileNotFound{"config file not found"};

namespace {

constexpr std::string_view kFileName = ".qel.yaml";
constexpr int kFileMode = 0600;
constexpr int kMaxLinkHops = 40;
// Far beyond any configuration written by hand or by the tool; a larger file is no
// configuration (a link to a device, say) and is not read into memory.
constexpr size_t kMaxFileSize = size_t{1} << 20;

// A configuration file kept as a link (for instance into a folder of dotfiles) is
// updated where the link points rather than replaced by a plain file.
std::string linkTarget(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops && platform::isSymlink(path); ++hop) {
    auto target = platform::readSymlink(path);
    if (!target) break;
    path = std::filesystem::path(*target).is_absolute() ? *target : platform::joinPath(platform::dirName(path), *target);
  }
  return path;
}

// The file holds a password: one left open to other users (by hand, or by an editor
// or copy that dropped its mode) is closed to them, and its owner told once.
void closeToOthers(const std::string& path) {
  if (!platform::hasPermissionBits()) return;
  auto mode = platform::fileMode(path);
  if (!mode || (*mode & 077) == 0) return;
  if (auto changed = platform::setMode(path, kFileMode); !changed) {
    log::warnf("config file {} can be read by other users (mode {:04o}), and its mode could not be changed: {}", path,
               *mode, changed.error().message());
    return;
  }
  log::warnf("config file {} could be read by other users (mode {:04o}); its mode is now {:04o}", path, *mode,
             kFileMode);
}

}  // namespace

base::Result<std::string> FilePath() {
  TRY_ASSIGN(auto home, platform::homeDir());
  return platform::joinPath(home, kFileName);
}

base::Result<Config> ParseFile(const std::string& path) {
  if (!platform::exists(path)) {
    return base::fail(base::Error(ErrConfigFileNotFound).wrap(fmt::format("lookup config file {} failed", path)));
  }
  TRY_ASSIGN(auto text, platform::readRegularFile(path, kMaxFileSize));
  closeToOthers(path);
  auto config = decodeConfig(text);
  if (!config) {
    // The reader's message names the line and column; the hint names the file and the mend
    // that loses nothing the user wrote.
    return base::fail(config.error().wrap("unmarshal config file failed").withHint(fmt::format(
        "hint: edit that line of {}, or move the file aside and run `qel login` to write a new one", path)));
  }
  return config;
}

base::Result<Config> Parse() {
  TRY_ASSIGN(auto path, FilePath());
  TRY_ASSIGN(auto config, ParseFile(path));
  if (config.Debug) log::logger().setLevel(log::Level::Debug);
  return config;
}

bool IsAbsent(const base::Error& error) { return error.is(ErrConfigFileNotFound) || !FilePath(); }

base::Status Config::Save() {
  TRY_ASSIGN(auto path, FilePath());
  return SaveFile(path);
}

base::Status Config::SaveFile(const std::string& path) {
  TRY_ASSIGN(auto text, encodeConfig(*this));
  std::string target = linkTarget(path);
  auto current = platform::readRegularFile(target, kMaxFileSize);
  if (current && *current == text) {
    // Unchanged content is not rewritten, but a file left readable by others by an
    // earlier release is still closed to them.
    auto mode = platform::fileMode(target);
    if (mode && (*mode & 077) != 0) return platform::setMode(target, kFileMode);
    return base::ok();
  }
  return platform::writeFileAtomic(target, text, kFileMode);
}

void Config::UpdateRemote(const RemoteConfig& remote, platform::OutputStream& out) {
  std::string key = remote.UniqueKey();
  for (auto& existing : Remotes) {
    if (existing.UniqueKey() == key) {
      out.write(fmt::format("update remote {}\n", key));
      existing = remote;
      return;
    }
  }
  Remotes.push_back(remote);
}

void Config::UpdateRemote(const RemoteConfig& remote) { UpdateRemote(remote, *platform::standardOutput()); }

}  // namespace qel::config
