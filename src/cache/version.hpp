// The version cache: the newest release the last lookup found, when that lookup
// succeeded, and whether upgrading is compulsory, kept in version.json for a day.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cache/timestamp.hpp"

namespace qel::cache {

// What the pre-run check does about a newer release. The file may hold any integer; only
// these three have a meaning of their own, every other value acts like Warn.
using UpdatePolicy = int64_t;
inline constexpr UpdatePolicy PolicyWarn = 0;     // the lookup's flag was not "required"
inline constexpr UpdatePolicy PolicySilent = 1;   // only ever set by hand
inline constexpr UpdatePolicy PolicyRequire = 2;  // the lookup's flag was "required"

// The record of version.json.
struct VersionCache {
  std::string Latest;                     // "latest", always written
  std::optional<Timestamp> VerifyTime;    // "verify_time", left out when absent
  UpdatePolicy Policy = PolicyWarn;       // "policy", left out when 0
};

// The file's text: compact JSON, keys in the order latest, verify_time, policy.
std::string encodeVersionCache(const VersionCache& record);
// Reads the file's text; unknown keys are ignored, missing keys and nulls leave zero values.
base::Result<VersionCache> decodeVersionCache(std::string_view text);

// The open cache. The clock is injectable so that the 24-hour rule can be tested.
class Version {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  Version(std::string path, std::optional<VersionCache> record, Clock clock);

  // A record is held.
  bool Exist() const { return cache_.has_value(); }
  std::string GetLatest() const { return cache_ ? cache_->Latest : std::string(); }
  UpdatePolicy GetPolicy() const { return cache_ ? cache_->Policy : PolicyWarn; }
  // Replaces the record by one holding the version and the policy, without verify time.
  void SetNewVersion(std::string version, UpdatePolicy policy);
  // Sets the verify time to now.
  void Verify();
  // True when no record or no verify time is held, or the verify time lies more than 24
  // hours before now.
  bool RequireVerify() const;
  // Writes the record to the file, replacing its content (mode 0644).
  base::Status Save() const;

  const std::optional<VersionCache>& record() const { return cache_; }
  const std::string& path() const { return path_; }

 private:
  std::optional<VersionCache> cache_;
  std::string path_;
  Clock clock_;
};

// Opens the cache in CacheRoot (created when missing): the record read from version.json,
// or an empty one when the file is missing, unreadable or malformed (with a debug line).
Version NewVersion(Version::Clock clock = {});

}  // namespace qel::cache
