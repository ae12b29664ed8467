// The release checks and the self-update against the local test server in TLS mode: the
// version cache refreshed after a successful command at most once a day, the pre-run
// warning and refusal, and the update replacing a copy of the built executable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cache/timestamp.hpp"
#include "install/installer_block.hpp"
#include "meta/build_info.hpp"
#include "meta/checksum.hpp"
#include "meta/release.hpp"
#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "support/corvan_server.hpp"
#include "support/file_size_limit.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Every test that needs an available upgrade publishes or announces this version; it must rank
// above the release built into the tested executable, or the warnings and replacements would not
// happen.
const std::string kNewer = "v99.1.0";

std::string installerName() { return platform::exeName("qel-installer"); }

// The download path of a release below the server's /qel/.
std::string releasePath(const std::string& version) {
  // The same relative path serves twice: under the sandbox's release folder when a file is
  // published, and after /qel/ when a request for it is overridden. For kNewer it reads
  // v99.1.0/<os>/<arch>/ followed by the installer's name.
  return version + "/" + meta::ReleaseOS() + "/" + meta::ReleaseArch() + "/" + installerName();
}

// Gives the cache's own timestamp format for a moment that lies the given age in the past. With
// the limit of one day (86400 s), an age of 86401 s makes a cache stale and 23 hours leaves it
// fresh.
std::string stampAgo(std::chrono::seconds age) {
  return cache::FormatRFC3339(cache::localTimestamp(std::chrono::system_clock::now() - age));
}

// Gives each test its own sandbox and its own TLS release server. The tests steer the tool from
// two sides, by the server's answer (setLatest) and by the cache file in the sandbox's home
// (writeCache), then read both back through lookups and readCache.
class ReleaseTest : public ::testing::Test {
 protected:
  // The options' true puts the server in TLS mode; the update refuses release addresses that are
  // not https.
  ReleaseTest() : server_(json::object(), CorvanServerOptions{true}) {
    // The server's certificate comes from a throwaway authority, so without this variable each
    // lookup and download would fail on certificate verification.
    sandbox_.setEnv("SSL_CERT_FILE", server_.caFile());
    sandbox_.setEnv("QEL_RELEASE_SERVER", server_.baseUrl());
    // The download honours proxy settings; none may come between the test and its server.
    sandbox_.setEnv("NO_PROXY", "*");
    // Programs and libraries differ in which spelling they read, so both are set.
    sandbox_.setEnv("no_proxy", "*");
    // The server hands out files from this folder, and publish writes below the same "release/"
    // name; the two must stay in step.
    releaseDir_ = sandbox_.path("release");
    // Until a test says otherwise, the latest release is the one already running, so nothing
    // counts as newer.
    setLatest(meta::Release);
  }

  // The answer is sent as given, so a test can add " required" or a line end to the version. The
  // whole release entry is replaced, while overrides set under "answers" stay in force.
  void setLatest(const std::string& answer) {
    server_.editState([&](json& state) { state["release"] = {{"latest", answer}, {"dir", releaseDir_}}; });
  }

  // Release checks on: the sandbox's configuration switches them off.
  void enableUpdates() {
    // This replaces the sandbox's whole configuration, so the path of the real git has to be
    // written again along with the changed update section.
    sandbox_.writeConfig("debug: false\ngit:\n    path: " + realGitPath() +
                         "\nremotes: []\nplugins: {}\nupdate:\n    disabled: false\n");
  }

  // Names the same file that writeCache reaches as home/.qel/cache/version.json from the sandbox's
  // root.
  std::string cachePath() const { return platform::joinPath(sandbox_.home(), ".qel/cache/version.json"); }
  void writeCache(const std::string& text) const { sandbox_.writeFile("home/.qel/cache/version.json", text); }
  // The placeholder keeps a missing cache apart from an empty one when a test compares the text
  // before and after a run.
  std::string readCache() const { return platform::readFile(cachePath()).value_or("<none>"); }

  // Counts over the server's whole request log, which the tests here do not clear, so expected
  // values are running totals across all commands of a test.
  size_t lookups() const {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request["path"] == "/qel/release/latest" ? 1 : 0;
    return count;
  }

  // Destruction runs in reverse order: the server goes first, while the sandbox holding its
  // release files still exists.
  QelSandbox sandbox_;
  CorvanServer server_;
  std::string releaseDir_;
};

// ---- Release checks ---------------------------------------------------------------------

TEST_F(ReleaseTest, AStaleCacheIsRefreshedAndARequiredReleaseRefusesTheTool) {
  enableUpdates();
  setLatest(kNewer + " required");
  // One second past the day makes a refresh due. The cached v0.0.1 is older than the running
  // release, so the pre-run check has nothing to say about the first command.
  writeCache(R"({"latest":"v0.0.1","verify_time":")" + stampAgo(std::chrono::seconds(86401)) + R"("})");

  // The two clock readings bracket the run, so the time stored by the refresh can be checked
  // without knowing it exactly.
  auto before = cache::localTimestamp(std::chrono::system_clock::now());
  ProcessResult version = sandbox_.run("qel", {"version"});
  auto after = cache::localTimestamp(std::chrono::system_clock::now());
  ASSERT_EQ(version.status, 0) << version;
  EXPECT_EQ(lookups(), 2u);  // the display, then the post-check
  EXPECT_THAT(version.out, HasSubstr("  Release: " + std::string(meta::Release) + " (latest " + kNewer + ")\n"));
  EXPECT_THAT(version.err, HasSubstr("INFO A newer version " + kNewer + " is available to download\n"));

  json stored = json::parse(readCache());
  // The answer "v99.1.0 required" is taken apart on its way into the cache: the version goes to
  // latest, and the word becomes policy 2, the value that makes the next pre-run check refuse.
  ASSERT_EQ(stored.size(), 3u) << readCache();
  EXPECT_EQ(stored["latest"], kNewer);
  EXPECT_EQ(stored["policy"], 2);
  auto verified = cache::ParseRFC3339(stored["verify_time"].get<std::string>());
  ASSERT_TRUE(verified) << readCache();
  // The second of slack lets a stored stamp pass even if it carries less precision than the clock
  // reading taken before the run.
  EXPECT_LE(before.plusSeconds(-1), *verified);
  EXPECT_LE(*verified, after);
  // Checks the raw text because a parsed object no longer shows the order of its keys; rfind from
  // position 0 finds the text only at the very start.
  EXPECT_EQ(readCache().rfind(R"({"latest":")" + kNewer + R"(","verify_time":")", 0), 0u) << readCache();

  // The next command of the tool is refused before it runs, whatever it is...
  ProcessResult refused = sandbox_.run("qel", {"status"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr("ERRO " + platform::exeName("qel") + " has a newer version " + kNewer + " > " +
                                     meta::Release +
                                     ", a forced upgrade is required, use `qel update` to upgrade\n"));
  EXPECT_THAT(refused.out, HasSubstr("require update\n"));
  EXPECT_EQ(lookups(), 2u);  // the pre-check reads only the cache

  // ...while the git personality keeps working, and the cache is fresh: no lookup.
  ProcessResult git = sandbox_.run("git", {"version"});
  EXPECT_EQ(git.status, 0) << git;
  EXPECT_THAT(git.err, Not(HasSubstr("newer version")));
  EXPECT_EQ(lookups(), 2u);  // to a pipe git answers alone: no display, no lookup
}

// A program that asked `qel check` for JSON reads JSON also when a required upgrade refuses
// the check: the reason in the object, status 2 (the check could not be made).
TEST_F(ReleaseTest, UnderARequiredUpgradeCheckJsonIsStillJson) {
  enableUpdates();
  // An hour-old stamp keeps the cache fresh, so the refusal rests on the hand-written policy alone
  // and not on an answer of the server.
  writeCache(R"({"latest":")" + kNewer + R"(","verify_time":")" + stampAgo(std::chrono::hours(1)) +
             R"(","policy":2})");
  const std::string repo = sandbox_.makeRepo("repo");
  ProcessResult checked = sandbox_.run("qel", {"check", "--json"}, {.workdir = repo});
  EXPECT_EQ(checked.status, 2) << checked;
  // With exceptions switched off, text that is no JSON gives a discarded value, so the assertion
  // below can print the whole run instead of the test ending in a throw.
  json report = json::parse(checked.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << checked;
  EXPECT_EQ(report["status"], 2);
  EXPECT_EQ(report["passes"], false);
  EXPECT_EQ(report["reason"], "require update");
  EXPECT_EQ(report["in_scope"], false);
  // The wording for people goes to stderr; any of it on stdout would have spoiled the parse above.
  EXPECT_THAT(checked.err, HasSubstr("a forced upgrade is required, use `qel update` to upgrade\n"));
  EXPECT_THAT(checked.err, HasSubstr("cannot check: require update\n"));

  // Without --json the refusal stays as it was.
  ProcessResult text = sandbox_.run("qel", {"check"}, {.workdir = repo});
  EXPECT_EQ(text.status, 1) << text;
  EXPECT_THAT(text.out, HasSubstr("require update\n"));
}

// At 23 hours the cache is still fresh, so the post-check sends no request: the one lookup counted
// belongs to the version display, and the cache file stays byte for byte the same. An entry
// without a policy warns and lets the command run, unlike policy 2, which refuses it.
TEST_F(ReleaseTest, AFreshCacheIsNotLookedUpAndAWarningLetsTheCommandRun) {
  enableUpdates();
  setLatest(kNewer);
  writeCache(R"({"latest":")" + kNewer + R"(","verify_time":")" + stampAgo(std::chrono::hours(23)) + R"("})");
  std::string cached = readCache();

  ProcessResult version = sandbox_.run("qel", {"version"});
  ASSERT_EQ(version.status, 0) << version;
  EXPECT_THAT(version.err, HasSubstr("WARN " + platform::exeName("qel") + " has a newer version " + kNewer + " > " +
                                     meta::Release + ", use `qel update` to upgrade to latest\n"));
  EXPECT_EQ(lookups(), 1u);
  EXPECT_EQ(readCache(), cached);

  // Policy 1, set by hand, silences the warning.
  writeCache(R"({"latest":")" + kNewer + R"(","verify_time":")" + stampAgo(std::chrono::hours(1)) +
             R"(","policy":1})");
  // Version and freshness are as good as before; the policy entry is what makes the difference.
  ProcessResult silent = sandbox_.run("qel", {"version"});
  ASSERT_EQ(silent.status, 0) << silent;
  EXPECT_THAT(silent.err, Not(HasSubstr("newer version")));
}

// The line end keeps "v99.1.0\n" from counting as a version: it is stored unchanged and without a
// policy, and neither the display nor the warning treats it as a newer release.
TEST_F(ReleaseTest, AnAnswerWithALineEndIsStoredAsItCameAndNeverWarns) {
  enableUpdates();
  setLatest(kNewer + "\n");
  ProcessResult version = sandbox_.run("qel", {"version"});  // no cache yet: a lookup is due
  ASSERT_EQ(version.status, 0) << version;
  EXPECT_EQ(lookups(), 2u);
  json stored = json::parse(readCache());
  EXPECT_EQ(stored["latest"], kNewer + "\n");
  EXPECT_FALSE(stored.contains("policy"));
  EXPECT_THAT(version.err, Not(HasSubstr("newer version")));
  EXPECT_THAT(version.out, HasSubstr("  Release: " + std::string(meta::Release) + "\n"));

  // The first run had no cache to check beforehand; this one reads the odd value that run stored,
  // so the pre-run check meets it too.
  ProcessResult next = sandbox_.run("qel", {"version"});
  ASSERT_EQ(next.status, 0) << next;
  EXPECT_THAT(next.err, Not(HasSubstr("newer version")));
}

// The cache is written so that either check would show itself: its policy 2 would refuse the
// command, and it has no verify_time to make it fresh, so a post-check would add a second lookup
// and rewrite the file. One lookup and an unchanged file show that both were skipped.
TEST_F(ReleaseTest, DisabledUpdatesSkipBothChecksButTheDisplayStillLooksUp) {
  setLatest(kNewer + " required");  // the sandbox's configuration has update.disabled: true
  writeCache(R"({"latest":")" + kNewer + R"(","policy":2})");
  std::string cached = readCache();

  ProcessResult version = sandbox_.run("qel", {"version"});
  ASSERT_EQ(version.status, 0) << version;
  EXPECT_EQ(lookups(), 1u);
  EXPECT_THAT(version.out, HasSubstr("(latest " + kNewer + ")"));
  EXPECT_THAT(version.err, Not(HasSubstr("newer version")));
  EXPECT_EQ(readCache(), cached);
}

TEST_F(ReleaseTest, AnUnreachableReleaseServerChangesNothing) {
  enableUpdates();
  // Without a verify_time the cache does not count as fresh, so the post-check has a reason to
  // look up as well as the display.
  writeCache(R"({"latest":"v0.0.1"})");
  std::string cached = readCache();
  // A port nothing listens on: the lookup fails at once.
  ProcessResult version = sandbox_.run("qel", {"version"}, RunOptions{{}, {}, {"QEL_RELEASE_SERVER=https://127.0.0.1:1"}, {}});
  ASSERT_EQ(version.status, 0) << version;
  EXPECT_THAT(version.out, HasSubstr("  Release: " + std::string(meta::Release) + "\n"));
  // A failed lookup is not reported at all, neither as a warning nor as an error, and the display
  // simply leaves out the latest release.
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(readCache(), cached);

  // The same holds for an address that is not https: the command succeeds and the old cache
  // survives.
  ProcessResult plain = sandbox_.run("qel", {"version"}, RunOptions{{}, {}, {"QEL_RELEASE_SERVER=http://127.0.0.1:1"}, {}});
  ASSERT_EQ(plain.status, 0) << plain;
  EXPECT_EQ(readCache(), cached);
}

// ---- Self-update --------------------------------------------------------------------------

class UpdateTest : public ReleaseTest {
 protected:
  // The update replaces the file it was started from, so the tests run a copy in a folder of its
  // own and leave the built executable alone. The original bytes are kept in memory to compare the
  // copy and its backups against.
  UpdateTest() {
    original_ = platform::readFile(QEL_BINARY).value_or("");
    self_ = sandbox_.writeFile("inst/" + platform::exeName("qel"), original_, 0755);
  }

  // Publishes a release whose installer is a small script saying which release it is.
  std::string publish(const std::string& version, bool withDigest = true) {
    // The script prints its arguments after the version, so running the replaced executable with
    // "works" gives "release v99.1.0 works" and shows that the new file really starts.
    std::string script = "#!/bin/sh\necho \"release " + version + " $*\"\n";
    sandbox_.writeFile("release/" + releasePath(version), script, 0755);
    // Without a digest nothing is removed: a .sha256 file from an earlier call stays in place, and
    // a test that wants it missing must delete it.
    if (withDigest) {
      // The digest, two spaces and the file name, as sha256sum prints them.
      sandbox_.writeFile("release/" + releasePath(version) + ".sha256",
                         meta::SHA256Hex(script) + "  " + installerName() + "\n");
    }
    return script;
  }

  // Runs the copy directly, since its own path is what gets replaced. The environment is taken
  // anew at each call, so a setEnv made before the call takes effect.
  ProcessResult update(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"update"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(self_, args, sandbox_.environment(), sandbox_.home());
  }

  // The names in the executable's folder besides the executable itself.
  std::vector<std::string> leftovers() const {
    // Whatever an update puts beside the executable shows up here: backups, temporary downloads,
    // and also links that a test created itself. A folder that cannot be listed counts as empty.
    std::vector<std::string> names;
    for (auto& name : platform::listDir(platform::dirName(self_)).value_or(std::vector<std::string>{})) {
      if (name != platform::baseName(self_)) names.push_back(name);
    }
    return names;
  }

  void expectUntouched() {
    // The contents are compared inside EXPECT_TRUE because EXPECT_EQ would print the whole
    // executable on a failure.
    EXPECT_TRUE(platform::readFile(self_).value_or("") == original_) << "the executable changed";
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }

  std::string original_;
  std::string self_;
};

// The words after update are not read as options: --help prints no help and -x is no error. The
// single request is the lookup, so nothing was downloaded. The sandbox's configuration still has
// updates disabled, which does not stop an explicit update.
TEST_F(UpdateTest, NoNewerReleaseIsASuccessThatSaysSoWhateverFollowsTheCommand) {
  setLatest(meta::Release);
  ProcessResult result = update({"--help", "-x"});
  EXPECT_EQ(result.status, 0) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, ::testing::EndsWith(" INFO qel is up to date (" + std::string(meta::Release) + ")\n"));
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  expectUntouched();
  EXPECT_EQ(server_.requests().size(), 1u);
}

// A release server that publishes no release says so, and what to do; nothing changes.
TEST_F(UpdateTest, NoPublishedReleaseIsAClearRefusal) {
  // With no "latest" entry the server answers the lookup with status 404, the status the hint
  // quotes.
  server_.editState([&](json& state) { state["release"] = {{"dir", releaseDir_}}; });
  ProcessResult result = update();
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(" FATA invalid latest version\nhint: the release server " + server_.baseUrl() +
                                    " names no release (its answer to /qel/release/latest had status 404): none is "
                                    "published there yet; ask the administrator who publishes qel's releases\n"));
  expectUntouched();
}

// Each backup is as large as the program: one is kept, the release the update replaced;
// the backups of earlier updates go, and nothing else in the folder is touched.
TEST_F(UpdateTest, OneBackupIsKeptThePreviousRelease) {
  const std::string dir = platform::dirName(self_);
  const std::string name = platform::baseName(self_);
  // Two backups with numbers, as updates name them, and one whose ending is not a number; the last
  // must survive the clean-up.
  sandbox_.writeFile("inst/" + name + ".backup-100", "an older release", 0755);
  sandbox_.writeFile("inst/" + name + ".backup-200", "a newer older release", 0755);
  sandbox_.writeFile("inst/" + name + ".backup-notes", "the user's own file", 0644);
  setLatest(kNewer);
  const std::string script = publish(kNewer);
  ProcessResult updated = update();
  ASSERT_EQ(updated.status, 0) << updated;
  EXPECT_EQ(platform::readFile(self_).value_or(""), script);
  std::vector<std::string> backups;
  for (const auto& rest : leftovers()) {
    if (rest != name + ".backup-notes") backups.push_back(rest);
  }
  ASSERT_EQ(backups.size(), 1u) << ::testing::PrintToString(leftovers());
  // The seeded backup-100 and backup-200 fit this pattern too, so the name alone does not prove
  // which backup was kept; the comparison with the original bytes does.
  EXPECT_THAT(backups[0], ::testing::MatchesRegex(platform::exeName("qel") + "\\.backup-[0-9]+"));
  EXPECT_TRUE(platform::readFile(platform::joinPath(dir, backups[0])).value_or("") == original_);
  EXPECT_EQ(platform::readFile(platform::joinPath(dir, name + ".backup-notes")).value_or(""), "the user's own file");
}

// Runs the whole path: lookup, download, digest check, backup and replacement. Both the server's
// answer and the cached policy 2 demand the upgrade, the state in which other commands of the tool
// are refused.
TEST_F(UpdateTest, ANewerReleaseReplacesTheExecutableAndLeavesABackup) {
  setLatest(kNewer + " required");
  std::string script = publish(kNewer);
  // A compulsory upgrade refuses every command of the tool but this one.
  enableUpdates();
  writeCache(R"({"latest":")" + kNewer + R"(","verify_time":")" + stampAgo(std::chrono::hours(1)) +
             R"(","policy":2})");
  ProcessResult result = update();
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("INFO upgrade qel from " + std::string(meta::Release) + " to " + kNewer + "\n"));
  EXPECT_THAT(result.err, HasSubstr("INFO qel updated to " + kNewer + "\n"));

  EXPECT_EQ(platform::readFile(self_).value_or(""), script);
  // The new file has to be executable in its own right, since it does not inherit the mode of the
  // file it replaces by being renamed over it.
  EXPECT_EQ(platform::fileMode(self_).value_or(0), 0755);
  std::vector<std::string> rest = leftovers();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_THAT(rest[0], ::testing::MatchesRegex(platform::exeName("qel") + "\\.backup-[0-9]+"));
  EXPECT_TRUE(platform::readFile(platform::joinPath(platform::dirName(self_), rest[0])).value_or("") == original_);

  // Starts the replaced file by its old path, which shows that path now leads to the new release.
  ProcessResult fresh = runProgram(self_, {"works"}, sandbox_.environment());
  EXPECT_EQ(fresh.status, 0) << fresh;
  EXPECT_EQ(fresh.out, "release " + kNewer + " works\n");
}

TEST_F(UpdateTest, ShowsTheDownloadAndTheVerifiedDigestAndFollowsHttpsRedirects) {
  setLatest(kNewer);
  std::string script = publish(kNewer);
  // The download moved to a mirror path of the same https server.
  sandbox_.writeFile("release/mirror/" + installerName(), script, 0755);
  // The override answers for the download path ahead of the published file. The digest has no copy
  // below mirror/, so the bytes from the mirror are checked against the digest at the original
  // address.
  server_.editState([&](json& state) {
    state["answers"] = {{{"path", "/qel/" + releasePath(kNewer)},
                         {"status", 302},
                         {"headers", {{"Location", server_.baseUrl() + "/qel/mirror/" + installerName()}}}}};
  });
  ProcessResult result = update();
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(result.out, "");
  // Not on a terminal: one line, no carriage returns.
  EXPECT_THAT(result.err, ::testing::ContainsRegex("download qel " + kNewer + ": [0-9]+ B in [0-9.]+ s \\([0-9.]+ [KM]?i?B/s\\)\n"));
  // A carriage return would mean the progress bar was drawn into a pipe or a log.
  EXPECT_THAT(result.err, Not(HasSubstr("\r")));
  EXPECT_THAT(result.err, HasSubstr("SHA-256 verified: " + meta::SHA256Hex(script) + "\n"));
  EXPECT_EQ(platform::readFile(self_).value_or(""), script);
}

TEST_F(UpdateTest, OnATerminalTheDownloadShowsABar) {
  // script(1) gives the update a pseudo-terminal for its output and copies the screen.
  const std::string scriptTool = "/usr/bin/script";
  if (!platform::exists(scriptTool)) GTEST_SKIP() << "no script(1) to give the update a terminal";
  setLatest(kNewer);
  std::string script = publish(kNewer);
  // Of the options, q silences script's own messages, e returns the update's exit status and c
  // names the command; /dev/null takes the typescript. On the pseudo-terminal stderr arrives mixed
  // into the captured stdout, so the checks look at out.
  ProcessResult result =
      runProgram(scriptTool, {"-qec", self_ + " update", "/dev/null"}, sandbox_.environment(), sandbox_.home());
  ASSERT_EQ(result.status, 0) << result;
  // A finished bar has all 30 marks, and both sizes equal the script's length: 36 B of 36 B for
  // v99.1.0. The leading carriage return is what redraws the line in place.
  EXPECT_THAT(result.out, HasSubstr("\rdownload qel " + kNewer + " [" + std::string(30, '#') + "] " +
                                    std::to_string(script.size()) + " B of " + std::to_string(script.size()) + " B"));
  // No line end is expected here, because a terminal turns "\n" into "\r\n".
  EXPECT_THAT(result.out, HasSubstr("SHA-256 verified: " + meta::SHA256Hex(script)));
  EXPECT_EQ(platform::readFile(self_).value_or(""), script);
}

TEST_F(UpdateTest, TheBackupOfACopyWithASettingsBlockKeepsNoBlock) {
  // An older install copied the whole stamped installer.
  std::string block = install::installerMarker() + platform::protect::base64Encode(R"({"corvan":{"password":"s3cret"}})");
  // The running copy is now the executable with a marker and encoded settings appended. The backup
  // must equal the executable without that tail, so the password in the settings does not live on
  // in it.
  ASSERT_TRUE(platform::writeFile(self_, original_ + block, 0755));
  setLatest(kNewer);
  publish(kNewer);
  ProcessResult result = update();
  ASSERT_EQ(result.status, 0) << result;
  std::vector<std::string> rest = leftovers();
  ASSERT_EQ(rest.size(), 1u);
  std::string backup = platform::readFile(platform::joinPath(platform::dirName(self_), rest[0])).value_or("");
  EXPECT_TRUE(backup == original_) << "the backup kept the block";
}

TEST_F(UpdateTest, ReleaseTrafficRedirectedToPlainHttpIsRefused) {
  // Built without options, this server speaks plain http and serves as the target of the
  // redirects.
  CorvanServer plain;
  setLatest(kNewer);
  std::string script = publish(kNewer);
  // Whatever the plain server would hand out: a release, a matching digest.
  plain.editState([&](json& state) {
    // The plain server could deliver a complete and matching release, so a failure cannot come
    // from a missing file or a wrong digest, but from the refusal of the address.
    state["release"] = {{"latest", kNewer}, {"dir", releaseDir_}};
  });
  // The three requests of an update: the lookup, the download and its digest. Each is redirected
  // in a round of its own.
  const std::vector<std::string> redirected = {"/qel/release/latest", "/qel/" + releasePath(kNewer),
                                               "/qel/" + releasePath(kNewer) + ".sha256"};
  for (const auto& path : redirected) {
    SCOPED_TRACE(path);
    server_.editState([&](json& state) {
      // Assigning the list drops the redirect of the round before, so the requests ahead of this
      // path succeed and the update gets as far as the one under test.
      state["answers"] = {{{"path", path}, {"status", 301}, {"headers", {{"Location", plain.baseUrl() + path}}}}};
    });
    ProcessResult result = update();
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr("refused: release files are only taken from https addresses"));
    // The refusal has to come before any connection: an empty request log shows that the redirect
    // was not followed and then rejected.
    EXPECT_TRUE(plain.requests().empty()) << "the plain server was asked";
    expectUntouched();
  }
}

TEST_F(UpdateTest, ADownloadThatDripsFailsOnTheLowSpeedLimit) {
  setLatest(kNewer);
  publish(kNewer);
  server_.editState([](json& state) {
    state["answers"] = {{{"path", "/qel/" + releasePath(kNewer)}, {"body", std::string(8192, '#')}, {"drip", 100}}};
  });
  // Shortens the time the download may stay below 1024 bytes a second to 2 s, which also appears
  // in the expected message.
  sandbox_.setEnv("QEL_DOWNLOAD_LOW_SPEED_TIME", "2");
  ProcessResult result = update();
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("the server sent less than 1024 bytes a second for 2 s"));
  expectUntouched();
}

TEST_F(UpdateTest, AFailedDownloadLeavesTheExecutableAsItWas) {
  setLatest(kNewer);
  publish(kNewer);
  server_.editState([](json& state) {
    // The published file and its digest are valid, so the status of the answer is what ends the
    // update.
    state["answers"] = {{{"path", "/qel/" + releasePath(kNewer)}, {"status", 500}, {"body", "broken"}}};
  });
  ProcessResult result = update();
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("FATA "));
  EXPECT_THAT(result.err, HasSubstr("status 500"));
  expectUntouched();
}

// Three ways for the digest to fail, one after the other on the same installation: a well-formed
// digest of other content, text that is no digest, and no digest file at all. Since each must
// leave the executable untouched, no reset is needed in between.
TEST_F(UpdateTest, AWrongOrMissingChecksumLeavesTheExecutableAsItWas) {
  setLatest(kNewer);
  publish(kNewer);
  sandbox_.writeFile("release/" + releasePath(kNewer) + ".sha256", meta::SHA256Hex("something else") + "\n");
  ProcessResult wrong = update();
  EXPECT_EQ(wrong.status, 1) << wrong;
  EXPECT_THAT(wrong.err, HasSubstr("does not match"));
  expectUntouched();

  sandbox_.writeFile("release/" + releasePath(kNewer) + ".sha256", "<html>not a digest</html>");
  ProcessResult garbled = update();
  EXPECT_EQ(garbled.status, 1) << garbled;
  expectUntouched();

  publish(kNewer, false);
  // The call above rewrote the installer but left the garbled digest file of the previous case,
  // which would otherwise be served again.
  ASSERT_TRUE(platform::removeFile(sandbox_.path("release/" + releasePath(kNewer) + ".sha256")));
  ProcessResult missing = update();
  EXPECT_EQ(missing.status, 1) << missing;
  EXPECT_THAT(missing.err, HasSubstr("no checksum for the download"));
  expectUntouched();
}

TEST_F(UpdateTest, ADownloadThatCannotBeWrittenLeavesTheExecutableAndNoDownloadFile) {
  // A verified download larger than the disk will take: writing it beside the executable
  // fails half-way.
  setLatest(kNewer);
  // The script is 262166 bytes long against a limit of 65536, so the write breaks off after about
  // a quarter.
  std::string script = "#!/bin/sh\n# " + std::string(256 * 1024, 'x') + "\necho big\n";
  sandbox_.writeFile("release/" + releasePath(kNewer), script, 0755);
  // The digest matches, so the update passes verification and reaches the step that writes the
  // file.
  sandbox_.writeFile("release/" + releasePath(kNewer) + ".sha256", meta::SHA256Hex(script) + "\n");
  ProcessResult result = [&] {
    // The limit lives as long as the lambda's scope: the update started inside runs under it, and
    // the checks afterwards do not.
    testsupport::FileSizeLimit full(64 * 1024);
    return update();
  }();
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("FATA "));
  expectUntouched();
}

TEST_F(UpdateTest, AnInvalidAnswerOrAnInsecureServerEndsTheUpdateWithAnError) {
  // The server answers normally here; it is the text that cannot be read as a version.
  setLatest("garbage");
  ProcessResult invalid = update();
  EXPECT_EQ(invalid.status, 1) << invalid;
  EXPECT_THAT(invalid.err, HasSubstr("FATA invalid latest version"));
  expectUntouched();

  ProcessResult insecure = runProgram(self_, {"update"}, [&] {
    auto env = sandbox_.environment();
    // Replaces the five letters of "https" with "http", so host and port stay the same and only
    // the scheme is at fault.
    env.push_back("QEL_RELEASE_SERVER=" + server_.baseUrl().replace(0, 5, "http"));
    return platform::dedupeEnvironment(env);
  }());
  EXPECT_EQ(insecure.status, 1) << insecure;
  EXPECT_THAT(insecure.err, HasSubstr("is not an https address"));
  expectUntouched();
}

// ---- An update ended by a signal ------------------------------------------------------------

// An update started as a child of the test, stopped at a step: with QEL_UPDATE_HOLD the
// update reads a FIFO at that step, and once the test holds the FIFO's other end the update
// waits there until the test has signalled it.
class HeldUpdate {
 public:
  // The FIFO must already exist. The environment is taken by value because the hold variable is
  // added to it, which keeps the hold out of any other update the test starts.
  HeldUpdate(const std::string& program, std::vector<std::string> env, const std::string& workdir,
             const std::string& fifo, const std::string& step)
      : fifo_(fifo) {
    env.push_back("QEL_UPDATE_HOLD=" + step + ":" + fifo);
    env = platform::dedupeEnvironment(env);
    const std::string log = fifo + ".log";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("update"), nullptr};
    std::vector<char*> envp;
    // The pointers refer to the strings in env, which is not changed again before execve. Both
    // arrays are built before the fork, so the child has only system calls left to make.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Output goes to a log that a failed assertion can print. The child leaves with _exit, 126
      // for a failed set-up and 127 for a failed start, so that the test program's own exit
      // handlers and buffers do not run twice; reachedStep sees either as an end before the step.
      if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(workdir.c_str()) != 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  // Makes sure no child outlives the test when an assertion leaves early. A negative status_ means
  // the child has not been reaped; once it has, its process id may belong to another process and
  // must not be signalled.
  ~HeldUpdate() {
    if (writer_ >= 0) ::close(writer_);
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
  }
  // A copy would close the same descriptor and signal the same child a second time.
  HeldUpdate(const HeldUpdate&) = delete;
  HeldUpdate& operator=(const HeldUpdate&) = delete;

  // True once the update waits at its step; false when it ended without reaching it.
  bool reachedStep() {
    while (true) {
      // A non-blocking open for writing fails with ENXIO as long as nobody has the FIFO open for
      // reading, so success means the update has arrived at its step. Nothing is ever written, and
      // the open end keeps the update's read blocked.
      writer_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer_ >= 0) return true;
      if (errno != ENXIO) return false;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child is reaped by this call, so the status is noted to keep the destructor from
        // signalling or waiting for it again.
        status_ = status;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Sends the signal and returns the raw wait status.
  int signalAndWait(int signal) {
    ::kill(pid_, signal);
    // The writing end is still open during the wait; closing it earlier would give the update an
    // end of file and let it run on past the step.
    return wait();
  }

 private:
  // Repeats the wait when a signal interrupts it, and records the result, which marks the child as
  // reaped for the destructor.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    return status;
  }

  std::string fifo_;
  pid_t pid_ = -1;
  int writer_ = -1;
  int status_ = -1;
};

// Adds the links of a real installation and the FIFO. The links count as leftovers, so these tests
// use rest() in place of expectUntouched.
class InterruptedUpdateTest : public UpdateTest {
 protected:
  InterruptedUpdateTest() {
    // As the installer leaves them: the other names link to the executable.
    for (const char* name : {"git", "git-credential-qel"}) {
      // The order matters: expectWorkingExecutable takes links_[0] as git and links_[1] as the
      // credential helper.
      links_.push_back(platform::joinPath(platform::dirName(self_), platform::exeName(name)));
      EXPECT_TRUE(platform::createSymlink(self_, links_.back()));
    }
    fifo_ = sandbox_.path("hold.fifo");
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }

  // The names beside the executable other than its links.
  std::vector<std::string> rest() const {
    std::vector<std::string> names;
    for (const auto& name : leftovers()) {
      if (name != platform::exeName("git") && name != platform::exeName("git-credential-qel")) names.push_back(name);
    }
    return names;
  }

  // The executable and every link to it start and run a command.
  void expectWorkingExecutable() const {
    // The credential helper has no version command; its help does as well.
    const std::pair<std::string, const char*> runs[] = {{self_, "version"}, {links_[0], "version"}, {links_[1], "help"}};
    // After a finished update the executable is the small script, which succeeds with any
    // argument, so the same runs serve before and after the replacement.
    for (const auto& [program, command] : runs) {
      EXPECT_TRUE(platform::isExecutable(program)) << program;
      ProcessResult ran = runProgram(program, {command}, sandbox_.environment(), sandbox_.home());
      EXPECT_EQ(ran.status, 0) << program << "\n" << ran;
    }
  }

  // A SIGKILL case ends with a completed update, which leaves the script in place of the
  // executable and a backup beside it. Each case therefore starts by clearing these and writing
  // the original back; the links name the path, so they stay valid.
  void resetInstall() const {
    for (const auto& name : rest()) (void)platform::removeFile(platform::joinPath(platform::dirName(self_), name));
    ASSERT_TRUE(platform::writeFile(self_, original_, 0755));
  }

  std::vector<std::string> links_;
  std::string fifo_;
};

TEST_F(InterruptedUpdateTest, ASignalAtAnyStepLeavesACompleteExecutable) {
  setLatest(kNewer);
  std::string script = publish(kNewer);
  // Matches names such as .qel.update- with any ending, the form that unfinished files of an
  // update carry.
  const std::string temporary = "\\." + platform::exeName("qel") + "\\.update-.*";
  struct Case {
    const char* step;  // while the download arrives; after the backup; before the rename
    int signal;
  };
  // SIGTERM can be handled, so the update gets to tidy up; SIGKILL cannot, so its remains have to
  // be dealt with by the next update. Both are tried at each of the three steps.
  const Case cases[] = {{"download", SIGTERM}, {"backup", SIGTERM}, {"replace", SIGTERM},
                        {"download", SIGKILL}, {"backup", SIGKILL}, {"replace", SIGKILL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + ::strsignal(c.signal));
    resetInstall();
    {
      // The block ends the held update and closes the FIFO before the next run begins. Inside it
      // the variable hides the fixture's update(), which is called again further down.
      HeldUpdate update(self_, sandbox_.environment(), sandbox_.home(), fifo_, c.step);
      ASSERT_TRUE(update.reachedStep()) << platform::readFile(fifo_ + ".log").value_or("");
      int status = update.signalAndWait(c.signal);
      // Even after tidying up, the update must end by the signal itself and not with an exit
      // status, so that its caller can see what stopped it.
      ASSERT_TRUE(WIFSIGNALED(status)) << platform::readFile(fifo_ + ".log").value_or("");
      EXPECT_EQ(WTERMSIG(status), c.signal);
    }
    EXPECT_TRUE(platform::readFile(self_).value_or("") == original_) << "the executable changed";
    expectWorkingExecutable();
    if (c.signal == SIGTERM) {
      EXPECT_EQ(rest(), std::vector<std::string>{});
      continue;
    }
    // This covers the step after the backup too: until an update is complete, no file with a final
    // .backup- name may be left behind.
    for (const auto& name : rest()) EXPECT_THAT(name, ::testing::MatchesRegex(temporary));
    // The next update removes them and goes through.
    ProcessResult again = update();
    // This run is not held, since the hold variable was set in the child's own environment.
    ASSERT_EQ(again.status, 0) << again;
    std::vector<std::string> after = rest();
    // The one remaining name is the new backup, so the temporary files of the killed update are
    // gone.
    ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
    EXPECT_THAT(after[0], ::testing::MatchesRegex(platform::exeName("qel") + "\\.backup-[0-9]+"));
    EXPECT_EQ(platform::readFile(self_).value_or(""), script);
    expectWorkingExecutable();
  }
}

}  // namespace
}  // namespace qel::testing
