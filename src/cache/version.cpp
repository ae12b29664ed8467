/*
 * Keeps the version record in memory and turns it to and from JSON text. NewVersion loads the file
 * into a Version, SetNewVersion and Verify change only the held record, and Save writes it out, so
 * a change that is not saved is lost. SetNewVersion clears the verify time, so Verify has to come
 * after it for the new record to count as checked.
 */
#include "cache/version.hpp"

#include <nlohmann/json.hpp>

#include "locate/path.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::cache {
namespace {

using Json = nlohmann::ordered_json;

constexpr int64_t kVerifyInterval = 24 * 60 * 60;

// The cache file is shared with earlier releases, which wrote <, > and & inside strings,
// and the two Unicode line separators, as \u escapes; writing them the same way keeps the
// file byte for byte what every release writes. Keys and numbers never hold these
// characters, so every occurrence is inside a string.
std::string escapeMarkupAndLineSeparators(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      // A match needs all three bytes, since compare cuts its range at the end of the text; text[i
      // + 2] therefore exists. That byte tells the two separators apart, and i += 2 with the
      // loop's own step skips the whole sequence.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::chrono::system_clock::time_point systemNow() { return std::chrono::system_clock::now(); }

}  // namespace

std::string encodeVersionCache(const VersionCache& record) {
  Json object = Json::object();
  // ordered_json writes keys in the order they are inserted, so these assignments fix the order in
  // the file.
  object["latest"] = record.Latest;
  if (record.VerifyTime) object["verify_time"] = FormatRFC3339(*record.VerifyTime);
  if (record.Policy != 0) object["policy"] = record.Policy;
  // Bytes that are not UTF-8 (the release server's answer is stored as it came) become
  // U+FFFD instead of making the writer fail.
  return escapeMarkupAndLineSeparators(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

base::Result<VersionCache> decodeVersionCache(std::string_view text) {
  Json value;
  try {
    value = Json::parse(text);
  } catch (const Json::exception& e) {
    return base::fail(e.what());
  }
  VersionCache record;
  if (value.is_null()) return record;
  if (!value.is_object()) return base::fail("version cache is not a JSON object");
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json& field = it.value();
    if (field.is_null()) continue;
    if (it.key() == "latest") {
      if (!field.is_string()) return base::fail("version cache: latest is not a string");
      record.Latest = field.get<std::string>();
    } else if (it.key() == "verify_time") {
      if (!field.is_string()) return base::fail("version cache: verify_time is not a string");
      TRY_ASSIGN(record.VerifyTime, ParseRFC3339(field.get<std::string>()));
    } else if (it.key() == "policy") {
      // The parser holds non-negative integers as unsigned, so one above INT64_MAX, such as
      // 9223372036854775808, would not fit the signed read below. A number written as 2.0 is a
      // float and is refused.
      bool fits = field.is_number_integer() &&
                  (!field.is_number_unsigned() || field.get<uint64_t>() <= uint64_t(INT64_MAX));
      if (!fits) return base::fail("version cache: policy is not an integer");
      record.Policy = field.get<int64_t>();
    }
  }
  return record;
}

// An empty clock is replaced by the system clock, so clock_ can be called without a check.
Version::Version(std::string path, std::optional<VersionCache> record, Clock clock)
    : cache_(std::move(record)), path_(std::move(path)), clock_(clock ? std::move(clock) : Clock(systemNow)) {}

void Version::SetNewVersion(std::string version, UpdatePolicy policy) {
  cache_ = VersionCache{std::move(version), std::nullopt, policy};
}

void Version::Verify() {
  if (!cache_) cache_ = VersionCache{};
  cache_->VerifyTime = localTimestamp(clock_());
}

bool Version::RequireVerify() const {
  if (!cache_ || !cache_->VerifyTime) return true;
  // Exactly 24 hours still counts as fresh; one nanosecond more asks for a new check.
  return cache_->VerifyTime->plusSeconds(kVerifyInterval) < localTimestamp(clock_());
}

base::Status Version::Save() const {
  if (!cache_) return base::fail("version cache is empty");
  return platform::writeFileAtomic(path_, encodeVersionCache(*cache_), 0644);
}

Version NewVersion(Version::Clock clock) {
  std::string root = locate::CacheRoot();
  (void)platform::makeDirs(root, 0755);
  std::string path = platform::joinPath(root, "version.json");
  // This default record stays in place when there is no file or a step below fails. The Version
  // then answers true to both Exist and RequireVerify, because a record is held but has no verify
  // time.
  VersionCache record;
  if (platform::exists(path)) {
    auto text = platform::readFile(path);
    if (!text) {
      log::debugf("Failed to read version cache file: {}", text.error().message());
    } else if (auto decoded = decodeVersionCache(*text)) {
      record = std::move(*decoded);
    } else {
      log::debugf("Failed to parse cache file: {}", path);
    }
  }
  return Version(std::move(path), std::move(record), std::move(clock));
}

}  // namespace qel::cache
