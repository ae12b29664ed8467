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

}  // namespace

base::Result<std::string> FilePath() {
  TRY_ASSIGN(auto home, platform::homeDir());
  return platform::joinPath(home, kFileName);
}

base::Result<Config> ParseFile(const std::string& path) {
  if (!platform::exists(path)) {
    return base::fail(base::Error(ErrConfigFileNotFound).wrap(fmt::format("lookup config file {} failed", path)));
  }
  TRY_ASSIGN(auto text, platform::readFile(path));
  auto config = decodeConfig(text);
  if (!config) return base::fail(config.error().wrap("unmarshal config file failed"));
  return config;
}

base::Result<Config> Parse() {
  TRY_ASSIGN(auto path, FilePath());
  TRY_ASSIGN(auto config, ParseFile(path));
  if (config.Debug) log::logger().setLevel(log::Level::Debug);
  return config;
}

base::Status Config::Save() {
  TRY_ASSIGN(auto path, FilePath());
  return SaveFile(path);
}

base::Status Config::SaveFile(const std::string& path) {
  TRY_ASSIGN(auto text, encodeConfig(*this));
  std::string target = linkTarget(path);
  auto current = platform::readFile(target);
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
