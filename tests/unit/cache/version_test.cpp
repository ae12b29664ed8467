/*
 * Exercises the version record kept in version.json: when it is due for a new check, how forgiving
 * the reader is, and the exact text Save writes. Most tests write or omit the file under a
 * ScratchHome, then build a Version through NewVersion and query it. They pass fixedNow as the
 * clock, so ages and stamps are measured from one moment rather than from the time of the run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cache/version.hpp"
#include "locate/path.hpp"
#include "platform/platform.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

namespace qel::cache {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::system_clock;
using testsupport::LogCapture;
using testsupport::ScratchHome;

// A fixed "now" for every test: 2024-05-06T07:08:09.25Z.
Clock::time_point fixedNow() { return Clock::time_point(seconds(1714979289)) + std::chrono::milliseconds(250); }

std::string cacheFile() { return platform::joinPath(locate::CacheRoot(), "version.json"); }

// A failed ASSERT_TRUE returns from this helper only, so the calling test carries on and may
// report further failures.
void writeCache(const std::string& text) {
  ASSERT_TRUE(platform::makeDirs(locate::CacheRoot()));
  ASSERT_TRUE(platform::writeFile(cacheFile(), text));
}

// The fraction of fixedNow has to survive the formatting. An age of 86400 gives 07:08:09.25 on the
// day before; cut to 07:08:09 it would be 86400.25 seconds old and count as due.
std::string verifiedAgo(seconds age) {
  Timestamp time = localTimestamp(fixedNow() - age);
  return FormatRFC3339(time);
}

TEST(VersionCache, RequireVerifyAfterMoreThanADay) {
  ScratchHome home;
  struct Case {
    std::string file;
    bool due;
  };
  // The limit is strict: exactly 86400 seconds is not yet due. The stamp ending in .249999999Z is
  // one nanosecond past it, so it must not be rounded, and 09:08:09.25+02:00 is the same instant
  // as 07:08:09.25Z, exactly one day old. A stamp in the future is not due either.
  const Case cases[] = {
      {"", true},  // no file
      {R"({"latest":"v0.5.0"})", true},  // no verify time
      {R"({"latest":"v0.5.0","verify_time":")" + verifiedAgo(seconds(86401)) + R"("})", true},
      {R"({"latest":"v0.5.0","verify_time":")" + verifiedAgo(seconds(86400)) + R"("})", false},
      {R"({"latest":"v0.5.0","verify_time":")" + verifiedAgo(seconds(60)) + R"("})", false},
      {R"({"latest":"v0.5.0","verify_time":"2024-05-05T07:08:09.249999999Z"})", true},
      {R"({"latest":"v0.5.0","verify_time":"2024-05-05T09:08:09.25+02:00"})", false},
      {R"({"latest":"v0.5.0","verify_time":"2999-01-01T00:00:00Z"})", false},
      {"not json", true},
      {R"({"verify_time":"yesterday"})", true},
  };
  for (const auto& c : cases) {
    (void)platform::removeFile(cacheFile());
    // An empty text means no file, which holds only because the previous case's file was removed
    // first.
    if (!c.file.empty()) writeCache(c.file);
    EXPECT_EQ(NewVersion(fixedNow).RequireVerify(), c.due) << c.file;
  }
}

TEST(VersionCache, ReadsTheRecordLenientlyAndLogsWhatItCannotRead) {
  ScratchHome home;
  writeCache(R"({"latest":"v0.6.1","policy":2,"extra":[1,2],"verify_time":null})");
  Version version = NewVersion(fixedNow);
  EXPECT_TRUE(version.Exist());
  EXPECT_EQ(version.GetLatest(), "v0.6.1");
  EXPECT_EQ(version.GetPolicy(), PolicyRequire);
  EXPECT_EQ(version.path(), cacheFile());

  // One wrong type spoils the whole record, not just its field. Exist() stays true all the same,
  // so it does not prove that the record could be read.
  for (const char* bad : {"{", "[1]", R"({"policy":"2"})", R"({"policy":1.5})", R"({"latest":5})"}) {
    writeCache(bad);
    // Must be in place before NewVersion, which is where the message is expected.
    LogCapture log;
    Version broken = NewVersion(fixedNow);
    EXPECT_TRUE(broken.Exist()) << bad;
    EXPECT_EQ(broken.GetLatest(), "") << bad;
    EXPECT_EQ(broken.GetPolicy(), PolicyWarn) << bad;
    EXPECT_NE(log.text().find("DEBU Failed to parse cache file: " + cacheFile()), std::string::npos) << log.text();
  }
}

TEST(VersionCache, SavesCompactlyWithKeysInOrderAndOptionalOnesLeftOut) {
  ScratchHome home;
  Version version = NewVersion(fixedNow);
  ASSERT_TRUE(platform::isDirectory(locate::CacheRoot()));

  version.SetNewVersion("v0.5.0", PolicyWarn);
  EXPECT_TRUE(version.RequireVerify());
  ASSERT_TRUE(version.Save());
  // Without a Verify() call there is no verify_time to write, and PolicyWarn is left out too.
  EXPECT_EQ(platform::readFile(cacheFile()).value_or(""), R"({"latest":"v0.5.0"})");
#ifndef _WIN32  // Windows keeps no permission bits to compare
  EXPECT_EQ(platform::fileMode(cacheFile()).value_or(0), 0644);
#endif

  version.SetNewVersion("v0.5.0\n<&>", PolicyRequire);
  version.Verify();
  EXPECT_FALSE(version.RequireVerify());
  ASSERT_TRUE(version.Save());
  std::string text = platform::readFile(cacheFile()).value_or("");
  std::string stamp = FormatRFC3339(localTimestamp(fixedNow()));
  // The newline and the characters <, & and > are stored as escapes, and the reread below must
  // turn them back.
  EXPECT_EQ(text, R"({"latest":"v0.5.0\n\u003c\u0026\u003e","verify_time":")" + stamp + R"(","policy":2})");

  // What was saved reads back the same.
  Version reread = NewVersion(fixedNow);
  EXPECT_EQ(reread.GetLatest(), "v0.5.0\n<&>");
  EXPECT_EQ(reread.GetPolicy(), PolicyRequire);
  EXPECT_FALSE(reread.RequireVerify());
}

TEST(VersionCache, SavingWithoutARecordFails) {
  ScratchHome home;
  Version empty(cacheFile(), std::nullopt, fixedNow);
  EXPECT_FALSE(empty.Exist());
  auto saved = empty.Save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "version cache is empty");
  EXPECT_FALSE(platform::exists(cacheFile()));
}

TEST(VersionCache, BytesThatAreNotUtf8AreStoredReplaced) {
  ScratchHome home;
  Version version = NewVersion(fixedNow);
  // The byte 0xFF cannot occur in UTF-8, so the file gets U+FFFD in its place, encoded as EF BF
  // BD.
  version.SetNewVersion(std::string("v1\xff", 3), PolicyWarn);
  ASSERT_TRUE(version.Save());
  EXPECT_EQ(platform::readFile(cacheFile()).value_or(""), "{\"latest\":\"v1\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace qel::cache
