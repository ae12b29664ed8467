// The installer personality end to end: a copy of the built executable, stamped with
// server settings by qel-stamp (or by hand for broken blocks), run in a scratch home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/installer_block.hpp"
#include "config/config.hpp"
#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "support/qel_process.hpp"
#include "support/secret_scan.hpp"
#include "support/scoped_env.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Makes installers by putting a settings block after the bytes of the built executable, runs them
// as separate processes in a scratch home, and judges them by exit status, output and the files
// they leave. A test makes its installer through the fixture, by qel-stamp or by hand, runs it,
// then reads back the configuration, the profile and the bin folder. The home lasts for the whole
// test, so a second run sees what the first left, and loops that need a fresh start clear it
// themselves. The stamping tool and the marker are also tested alone, without the fixture.
const char* const kSettings =
    R"({"corvan":{"server":"https://corvan.example.com:8443","username":"alice","password":"s3cret"},)"
    R"("source":"plenar"})";

std::string stampTool() { return platform::joinPath(QEL_BIN_DIR, platform::exeName("qel-stamp")); }

// The search resumes one character after each hit, so overlapping hits count too: "aa" in "aaa"
// gives 2. No hit gives 0.
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

class InstallerTest : public ::testing::Test {
 protected:
  // Each test starts with no saved configuration and a search path on which the tool is not yet
  // installed.
  InstallerTest() {
    sandbox_.removeConfig();
    // Only the real git's folder and the system's: the home bin folder is not on the path.
    path_ = platform::dirName(realGitPath()) + ":/usr/bin:/bin";
    // path_ stays in the fixture because some tests replace PATH or put the home bin folder before
    // it, and need the usual value again.
    sandbox_.setEnv("PATH", path_);
    // Nothing here may reach a real release server.
    sandbox_.setEnv("QEL_RELEASE_SERVER", "https://127.0.0.1:1");
    image_ = platform::readFile(QEL_BINARY).value_or("");
  }

  // Without a name this is the bin folder itself; with one it is the program in that folder, under
  // the platform's executable name.
  std::string homeBin(const std::string& name = {}) const {
    std::string dir = platform::joinPath(sandbox_.home(), "bin");
    return name.empty() ? dir : platform::joinPath(dir, platform::exeName(name));
  }

  // An installer file holding bytes, in a folder of its own.
  std::string installer(const std::string& bytes) const {
    // The path is the same at each call, and stampedByTool uses it too, so making another
    // installer replaces the one before: a path kept from earlier then names the new bytes. Mode
    // 0755 lets the file be run.
    return sandbox_.writeFile("dl/" + platform::exeName("qel-installer"), bytes, 0755);
  }
  // Goes through the real qel-stamp, so it suits only settings the tool accepts; anything it
  // refuses has to be built with stampedByHand.
  std::string stampedByTool(const std::string& settings = kSettings) const {
    std::string json = sandbox_.writeFile("settings.json", settings);
    std::string output = sandbox_.path("dl/" + platform::exeName("qel-installer"));
    (void)platform::makeDirs(platform::dirName(output));
    ProcessResult stamp = runProgram(stampTool(), {QEL_BINARY, json, output}, sandbox_.environment());
    // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value. After a failed stamp the path is still returned and the test goes on.
    EXPECT_EQ(stamp.status, 0) << stamp;
    return output;
  }
  // The payload follows the marker exactly as given, with no encoding or check, so the caller
  // encodes it when a readable block is wanted.
  std::string stampedByHand(const std::string& payload) const {
    return installer(image_ + install::installerMarker() + payload);
  }

  ProcessResult install(const std::string& program, const std::vector<std::string>& args = {}) const {
    return runProgram(program, args, sandbox_.environment(), sandbox_.home());
  }

  // A file that cannot be parsed fails the test but still yields an empty configuration. Callers
  // therefore assert the number of remotes before they index into them.
  config::Config savedConfig() const {
    // Passwords are protected with the key in the installing user's home.
    testsupport::ScopedEnv home(std::string(platform::kHomeVariable), sandbox_.home());
    auto cfg = config::ParseFile(sandbox_.configPath());
    EXPECT_TRUE(cfg) << (cfg ? "" : cfg.error().message());
    return cfg.value_or(config::Config{});
  }

  // A missing profile and an empty one both read as "". Tests that need to tell them apart ask
  // whether the file exists.
  std::string profile() const {
    return platform::readFile(platform::joinPath(sandbox_.home(), ".profile")).value_or("");
  }

  // The installed qel is the installer up to its settings block: every installer here is
  // the built executable with or without one.
  void expectInstalledFrom(const std::string& program) const {
    // rfind from position 0 can match only at the very start, so this is a prefix test. An
    // unreadable file becomes "-", which does not begin with the executable's bytes.
    EXPECT_TRUE(platform::readFile(program).value_or("-").rfind(image_, 0) == 0) << "not made from the build";
    // Compared inside EXPECT_TRUE so that a failure prints the message below and not two whole
    // executables.
    EXPECT_TRUE(platform::readFile(homeBin("qel")).value_or("") == image_)
        << "the installed qel is not the installer without its block";
    EXPECT_EQ(platform::fileMode(homeBin("qel")).value_or(0), 0755);
    for (const char* name : {"git", "git-credential-qel"}) {
      // The link's stored target is compared as text, so a relative link to the same file would
      // fail here.
      EXPECT_EQ(platform::readSymlink(homeBin(name)).value_or(""), homeBin("qel")) << name;
    }
  }

  // The block as qel-stamp writes it for these settings.
  static std::string blockOf(const std::string& settings) {
    // Parsing and dumping drops the spacing of the input and sorts the keys, so the Base64 text
    // depends on the settings and not on how they were typed.
    return install::installerMarker() + platform::protect::base64Encode(nlohmann::json::parse(settings).dump());
  }

  // No file below the home folder holds the marker, the block's Base64 text or the
  // password: the settings live protected in the configuration only.
  void expectNoBlockInstalled() const {
    // The search needs the exact encoded text, hence the same parse and dump as in blockOf. The
    // settings file and the installer hold the password as well, but they lie beside the home
    // folder, not below it. Of use only after an installation with kSettings.
    std::string encoded = platform::protect::base64Encode(nlohmann::json::parse(kSettings).dump());
    EXPECT_THAT(testsupport::filesHoldingSecrets(sandbox_.home(), {install::installerMarker(), encoded, "s3cret"}),
                ::testing::IsEmpty());
  }

  QelSandbox sandbox_;
  // The search path every test starts with, kept so that a test can restore or extend it.
  std::string path_;
  // The bytes of the built executable: the front part of the installers made here, and what the
  // installed qel must equal.
  std::string image_;
};

// Three stages share one home: a first installation, a second over an altered one, and a call of
// the installed tool.
TEST_F(InstallerTest, AStampedInstallerConfiguresTheServerAndInstallsTheTool) {
  std::string program = stampedByTool();
  ProcessResult first = install(program);
  ASSERT_EQ(first.status, 0) << first;
  // Standard output stays empty when the server is new; the second run prints a line there because
  // it replaces an entry.
  EXPECT_EQ(first.out, "");
  EXPECT_THAT(first.err, HasSubstr("INFO setup qel config\n"));
  EXPECT_THAT(first.err, HasSubstr("INFO find git bin dir: " + platform::dirName(realGitPath()) + "\n"));
  EXPECT_THAT(first.err, HasSubstr("INFO setup home bin dir to env PATH\n"));

  config::Config cfg = savedConfig();
  ASSERT_EQ(cfg.Remotes.size(), 1u);
  EXPECT_EQ(cfg.Remotes[0].Protocol, "https");
  EXPECT_EQ(cfg.Remotes[0].Host, "corvan.example.com");
  EXPECT_EQ(cfg.Remotes[0].Port, "8443");
  EXPECT_EQ(cfg.Remotes[0].Username, "alice");
  EXPECT_EQ(cfg.Remotes[0].Password, "s3cret");
  EXPECT_TRUE(cfg.Update.Disabled);  // source "plenar"
  EXPECT_EQ(cfg.Git.Path, realGitPath());
  // savedConfig returned the password in clear, so this looks at the raw text of the file, where
  // it must not appear.
  EXPECT_THAT(platform::readFile(sandbox_.configPath()).value_or(""), Not(HasSubstr("s3cret")));
  expectInstalledFrom(program);
  expectNoBlockInstalled();
  EXPECT_EQ(count(profile(), "# added by qel"), 1u) << profile();

  // Again, with a git link of the user's own: it stays, the old copy becomes qel.bak, the
  // server entry is replaced and the profile keeps one line.
  ASSERT_TRUE(platform::removeFile(homeBin("git")));
  // The first installation put its own link under this name, so that one had to be removed before
  // this one could be made.
  ASSERT_TRUE(platform::createSymlink("/bin/true", homeBin("git")));
  // The previous copy was made by an older installer that kept its block.
  ASSERT_TRUE(platform::writeFile(homeBin("qel"), "previous copy" + blockOf(kSettings), 0755));
  // An argument such as "--help" does not keep a stamped installer from installing.
  ProcessResult second = install(program, {"--help"});
  ASSERT_EQ(second.status, 0) << second;
  EXPECT_EQ(second.out, "update remote corvan.example.com:8443\n");
  EXPECT_EQ(platform::readSymlink(homeBin("git")).value_or(""), "/bin/true");
  // The copy written above was "previous copy" followed by a block; the backup must hold only the
  // part before the marker, or the old password would live on in qel.bak.
  EXPECT_EQ(platform::readFile(homeBin("qel") + ".bak").value_or(""), "previous copy");
  EXPECT_TRUE(platform::readFile(homeBin("qel")).value_or("") == image_);
  expectNoBlockInstalled();
  EXPECT_EQ(savedConfig().Remotes.size(), 1u);
  EXPECT_EQ(count(profile(), "# added by qel"), 1u) << profile();

  // The installed tool works under its git name with the configuration just written.
  ProcessResult git = runProgram(homeBin("git-credential-qel"), {"get"}, sandbox_.environment(), sandbox_.home(),
                                 "protocol=https\nhost=corvan.example.com:8443\n\n");
  EXPECT_EQ(git.status, 0) << git;
}

// Two installations in one home: the first leaves a good entry, which the refused second one must
// not disturb.
TEST_F(InstallerTest, ABareHostIsAnHttpServerAndAnEmptyOneIsRefused) {
  ProcessResult bare = install(stampedByTool(R"({"corvan":{"server":"corvan.example.com:8443","username":"alice",)"
                                             R"("password":"s3cret"}})"));
  ASSERT_EQ(bare.status, 0) << bare;
  config::Config cfg = savedConfig();
  ASSERT_EQ(cfg.Remotes.size(), 1u);
  // With no scheme in the setting the protocol becomes http, and the port is still split off the
  // host.
  EXPECT_EQ(cfg.Remotes[0].Protocol, "http");
  EXPECT_EQ(cfg.Remotes[0].Host, "corvan.example.com");
  EXPECT_EQ(cfg.Remotes[0].Port, "8443");
  ProcessResult answer = runProgram(homeBin("git-credential-qel"), {"get"}, sandbox_.environment(), sandbox_.home(),
                                    "protocol=http\nhost=corvan.example.com:8443\n\n");
  // The lookup has to match protocol, host and port as saved, so this proves the split fields work
  // together and the password can be recovered.
  EXPECT_EQ(answer.out, "username=alice\npassword=s3cret\n") << answer;

  // A server without a host would answer every host-less request: the installer stops
  // before it saves anything.
  std::string before = platform::readFile(sandbox_.configPath()).value_or("");
  // qel-stamp accepts an empty server, as stampedByTool expects of it, so the refusal has to come
  // from the installer.
  ProcessResult empty = install(stampedByTool(R"({"corvan":{"server":"","username":"eve","password":"x"}})"));
  EXPECT_EQ(empty.status, 1) << empty;
  EXPECT_THAT(empty.out, HasSubstr("err parse server '': no host name\n"));
  EXPECT_EQ(platform::readFile(sandbox_.configPath()).value_or(""), before);
}

// With no block there is no server entry and updates stay enabled, unlike with the source
// "plenar".
TEST_F(InstallerTest, AnInstallerWithoutABlockInstallsQuietly) {
  std::string program = installer(image_);
  ProcessResult result = install(program, {"install"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(result.out, "");
  config::Config cfg = savedConfig();
  EXPECT_TRUE(cfg.Remotes.empty());
  EXPECT_FALSE(cfg.Update.Disabled);
  expectInstalledFrom(program);

  ProcessResult version = install(program, {"version"});
  ASSERT_EQ(version.status, 0) << version;
  EXPECT_THAT(version.out, ::testing::StartsWith("Qel info:\n  Release: "));
  EXPECT_THAT(version.out, Not(HasSubstr("APIs:")));
}

TEST_F(InstallerTest, ABlockThatCannotBeDecodedIsReportedAndSkipped) {
  // The two payloads fail at different steps: the first is not Base64 at all, the second decodes
  // but is not JSON.
  const std::string payloads[] = {"!!not base64!!", platform::protect::base64Encode("not json")};
  for (const auto& payload : payloads) {
    std::string program = stampedByHand(payload);
    ProcessResult result = install(program);
    // Such a block is no reason to stop: the message is printed and the tool is installed without
    // a server.
    ASSERT_EQ(result.status, 0) << result;
    EXPECT_THAT(result.out, ::testing::StartsWith("failed to load server info: "));
    // One line feed in the whole output means the message is a single line with nothing after it.
    EXPECT_EQ(count(result.out, "\n"), 1u) << result.out;
    EXPECT_TRUE(savedConfig().Remotes.empty());
    expectInstalledFrom(program);
  }
}

TEST_F(InstallerTest, NoBlockReadableOrNotIsEverCopied) {
  // Each holds the password after the marker; none of them can be read as a block.
  const std::string secret = R"({"corvan":{"password":"s3cret"}})";
  struct Case {
    const char* what;
    std::string payload;
  };
  // Each row breaks reading in its own way. Base64 comes in groups of four, so nine characters
  // leave one over that cannot form a byte. The fourth row has the marker twice, since
  // stampedByHand adds one in front, so cutting at the second would leave the first in the copy.
  // The last row pads the JSON with 1200 characters, which makes over 1600 in Base64.
  const Case cases[] = {
      {"not Base64", "!!not base64!! " + secret},
      {"not JSON", platform::protect::base64Encode("password s3cret")},
      {"too short for Base64", platform::protect::base64Encode(secret).substr(0, 9)},
      {"no payload, the secret in a second block", install::installerMarker() + secret},
      {"too long for the search window",
       platform::protect::base64Encode(R"({"corvan":{"password":"s3cret","pad":")" + std::string(1200, 'x') + R"("}})")},
  };
  // The bin folder is removed before each case, so neither an earlier copy nor its backup can
  // affect the result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)platform::removeAll(homeBin());
    std::string program = stampedByHand(c.payload);
    ProcessResult result = install(program);
    ASSERT_EQ(result.status, 0) << result;
    expectInstalledFrom(program);
    // The payload is searched for as a whole too, because in the encoded rows the password does
    // not appear in clear.
    EXPECT_THAT(testsupport::filesHoldingSecrets(homeBin(), {install::installerMarker(), "s3cret", c.payload}),
                ::testing::IsEmpty());
  }
}

TEST_F(InstallerTest, AGitOfTheUsersOwnIsKeptWithOneWarning) {
  struct Case {
    const char* what;
    std::string entry;     // the git link's target, or a file's content when not a link
    bool link;
    std::string expected;  // what the warning says it is; empty: no warning
  };
  // The expected text follows from the entry: a link is described by its target, with "(missing)"
  // when that does not exist, and a file as a file of its own. The last row is the link the
  // installer would make itself, so nothing is said.
  const Case cases[] = {
      {"a link elsewhere", "/bin/true", true, "points to /bin/true, not to " + homeBin("qel")},
      {"a dangling link", "/nowhere/git", true, "points to /nowhere/git (missing), not to " + homeBin("qel")},
      {"a file", "#!/bin/sh\nexec /usr/bin/git \"$@\"\n", false,
       "is a file of its own, not a link to " + homeBin("qel")},
      {"the tool's own link", homeBin("qel"), true, ""},
  };
  std::string program = installer(image_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)platform::removeAll(homeBin());
    // The folder must exist before the run, because the user's git entry has to be there first.
    ASSERT_TRUE(platform::makeDirs(homeBin()));
    if (c.link) {
      ASSERT_TRUE(platform::createSymlink(c.entry, homeBin("git")));
    } else {
      ASSERT_TRUE(platform::writeFile(homeBin("git"), c.entry, 0755));
    }
    // expectInstalledFrom would not fit here: it demands that git links to the installed qel,
    // which three of the four cases lack.
    ProcessResult result = install(program);
    ASSERT_EQ(result.status, 0) << result;
    // Kept as it was.
    if (c.link) {
      EXPECT_EQ(platform::readSymlink(homeBin("git")).value_or(""), c.entry);
    } else {
      EXPECT_EQ(platform::readFile(homeBin("git")).value_or(""), c.entry);
    }
    if (c.expected.empty()) {
      EXPECT_THAT(result.err, Not(HasSubstr("WARN"))) << result;
      continue;
    }
    EXPECT_EQ(count(result.err, "WARN"), 1u) << result;
    EXPECT_THAT(result.err, HasSubstr("WARN " + homeBin("git") + " " + c.expected +
                                      ": git commands run from there are not guarded by qel"))
        << result;
  }
}

// Unlike a block that cannot be decoded, which is skipped, a readable one without "corvan" ends
// the run with status 1 before any file is made. It is stamped by hand because qel-stamp refuses
// these settings.
TEST_F(InstallerTest, ABlockWithoutACorvanServerInstallsNothing) {
  std::string program = stampedByHand(platform::protect::base64Encode(R"({"source":"plenar"})"));
  ProcessResult result = install(program);
  EXPECT_EQ(result.status, 1) << result;
  // Said once, on standard error, without the usage text.
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr(" FATA corvan not defined in extra config\n"));
  EXPECT_EQ(count(result.err, "corvan not defined"), 1u) << result;
  EXPECT_THAT(result.err, Not(HasSubstr("Usage")));
  EXPECT_FALSE(platform::exists(homeBin()));
  EXPECT_FALSE(platform::exists(sandbox_.configPath()));
  EXPECT_EQ(profile(), "");
}

// A refusal, or a failure halfway, leaves the home as it was: no configuration, no bin
// folder, no profile line, an earlier installation intact. It is said once, on one line,
// with what failed.
TEST_F(InstallerTest, ARefusalChangesNothingAndIsSaidOnce) {
  const std::string home = sandbox_.home();
  const std::string profileFile = platform::joinPath(home, ".profile");
  struct Case {
    const char* what;
    // Runs after the home has been cleared and before the installer starts, to set up the
    // obstacle.
    std::function<void()> arrange;
    // Text that standard error must contain; for the profile case the path of the file is enough.
    std::string said;
  };
  // The obstacles are of the wrong kind, a file where a folder belongs and a folder where a file
  // belongs, so they stop the installer even for root, whom permission bits would not hold back.
  const Case cases[] = {
      {"no git on the search path", [this] { sandbox_.setEnv("PATH", "/nonexistent"); },
       " FATA git binary not found in path\n"},
      {"a bin that is a file, where no link can be made",
       [this] { ASSERT_TRUE(platform::writeFile(homeBin(), "mine\n")); },
       " FATA Error creating symlink: "},
      {"a profile that cannot be written",
       [profileFile] { ASSERT_TRUE(platform::makeDirs(profileFile)); },
       profileFile},
  };
  std::string program = stampedByTool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves a useless PATH behind, so it is restored before each arrangement.
    sandbox_.setEnv("PATH", path_);
    (void)platform::removeAll(homeBin());
    (void)platform::removeAll(profileFile);
    c.arrange();
    // "mine\n" in the case where bin is a file and empty in the others, so it also tells whether
    // anything stood there before.
    const std::string binBefore = platform::readFile(homeBin()).value_or("");
    ProcessResult result = install(program);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(c.said)) << result;
    EXPECT_EQ(count(result.err, "FATA"), 1u) << result;
    EXPECT_THAT(result.err, Not(HasSubstr("Usage")));
    EXPECT_THAT(result.err, Not(HasSubstr("\n\n")));
    EXPECT_FALSE(platform::exists(sandbox_.configPath()));
    EXPECT_EQ(platform::readFile(homeBin()).value_or(""), binBefore);
    // No bin content before means no bin folder may be left over from the failed run.
    if (binBefore.empty()) {
      EXPECT_FALSE(platform::exists(homeBin()));
    }
    // Asks for a regular file and not for mere existence, since the last case puts a folder at
    // this path.
    EXPECT_FALSE(platform::isRegularFile(profileFile));
  }

  // A second installation that fails halfway keeps the first one as it was.
  sandbox_.setEnv("PATH", path_);
  (void)platform::removeAll(homeBin());
  (void)platform::removeAll(profileFile);
  // A complete installation without a server, the state that the failing run below has to
  // preserve.
  ASSERT_EQ(install(installer(image_)).status, 0);
  const std::string configBefore = platform::readFile(sandbox_.configPath()).value_or("");
  ASSERT_TRUE(platform::removeAll(profileFile));
  // A folder in place of the profile makes the next run fail once it comes to the search path
  // line.
  ASSERT_TRUE(platform::makeDirs(profileFile));
  ProcessResult again = install(program);
  EXPECT_EQ(again.status, 1) << again;
  EXPECT_THAT(again.err, HasSubstr("(nothing was changed)\n"));
  EXPECT_EQ(platform::readFile(sandbox_.configPath()).value_or(""), configBefore);
  expectInstalledFrom(installer(image_));
  // A successful repeat leaves a qel.bak, as the first test shows; after a failed one there must
  // be none.
  EXPECT_FALSE(platform::exists(homeBin("qel") + ".bak"));
}

// bash reads ~/.bash_profile at login and then never ~/.profile: the line goes where the
// login shell reads it, and the installer says where and when it takes effect.
TEST_F(InstallerTest, TheSearchPathLineGoesWhereTheLoginShellReadsIt) {
  // The existing line has to survive: the installer appends its own after it.
  const std::string bashProfile = sandbox_.writeFile("home/.bash_profile", "umask 022\n");
  ProcessResult result = install(installer(image_));
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(platform::readFile(bashProfile).value_or(""), "umask 022\nexport PATH=\"$HOME/bin:$PATH\" # added by qel\n");
  EXPECT_EQ(profile(), "");
  EXPECT_THAT(result.err, HasSubstr(" INFO added " + homeBin() + " to the search path in " + bashProfile +
                                    "; it takes effect in login shells started from now on (log in again, or run: . '" +
                                    bashProfile + "')\n"));
}

TEST_F(InstallerTest, AHomeBinFolderAheadOfGitLeavesTheSearchPathAlone) {
  std::string program = installer(image_);
  // The home bin folder comes before git's own, so the installed link would already be found first
  // and no profile line is needed.
  sandbox_.setEnv("PATH", homeBin() + ":" + path_);
  ProcessResult result = install(program);
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, Not(HasSubstr("setup home bin dir to env PATH")));
  EXPECT_FALSE(platform::exists(platform::joinPath(sandbox_.home(), ".profile")));
  expectInstalledFrom(program);
}

TEST_F(InstallerTest, TheInstalledCopyCannotInstallOverItself) {
  ASSERT_EQ(install(installer(image_)).status, 0);
  // Another name for the installed copy. Source and destination differ as paths but are one file
  // through the link, so comparing the path text would not reveal it.
  std::string self = homeBin("qel-installer");
  ASSERT_TRUE(platform::createSymlink(homeBin("qel"), self));
  ProcessResult result = install(self);
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("FATA err: dst bin file is the same as src bin file"));
  // The refusal must come before anything is written, or the program would damage the file it runs
  // from.
  EXPECT_TRUE(platform::readFile(homeBin("qel")).value_or("") == image_);
}

TEST(QelStamp, RefusesBadSettingsAndNeverTouchesItsInputs) {
  QelSandbox sandbox;
  // A few bytes stand for the executable: qel-stamp adds its block to whatever file it is given.
  std::string installer = sandbox.writeFile("in/installer", "MZ-image-bytes", 0755);
  struct Case {
    std::string settings;
    bool ok;
  };
  // Besides the good settings: no "corvan", a "corvan" that is a string and not an object, a list
  // at the top level, and text that is not JSON.
  const Case cases[] = {
      {kSettings, true},
      {R"({"source":"plenar"})", false},
      {R"({"corvan":"https://x"})", false},
      {"[1,2]", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    std::string settings = sandbox.writeFile("in/settings.json", c.settings);
    std::string output = sandbox.path("out-installer");
    (void)platform::removeFile(output);
    // The output was removed just before, so whether it exists afterwards depends on this run
    // alone.
    ProcessResult result = runProgram(stampTool(), {installer, settings, output}, sandbox.environment());
    EXPECT_EQ(result.status == 0, c.ok) << c.settings << "\n" << result;
    EXPECT_EQ(platform::readFile(installer).value_or(""), "MZ-image-bytes");
    EXPECT_EQ(platform::readFile(settings).value_or(""), c.settings);
    EXPECT_EQ(platform::exists(output), c.ok) << c.settings;
    if (!c.ok) {
      // Every refusal names the key, even when the settings are not JSON at all.
      EXPECT_THAT(result.err, HasSubstr("\"corvan\"")) << result;
      continue;
    }
    std::string stamped = platform::readFile(output).value_or("");
    // The block must follow the input's bytes directly; a match at position 0 proves both the
    // unchanged front and the place of the marker.
    EXPECT_EQ(stamped.rfind("MZ-image-bytes" + install::installerMarker(), 0), 0u);
    EXPECT_EQ(platform::fileMode(output).value_or(0), 0755);
  }

  std::string settings = sandbox.writeFile("in/settings.json", kSettings);
  // Output and input are the same file here; writing would destroy the original, so the tool must
  // refuse and leave its bytes alone.
  ProcessResult sameFile = runProgram(stampTool(), {installer, settings, installer}, sandbox.environment());
  EXPECT_NE(sameFile.status, 0);
  EXPECT_EQ(platform::readFile(installer).value_or(""), "MZ-image-bytes");
  // The output path is left out, which must fail and not fall back on a default.
  EXPECT_NE(runProgram(stampTool(), {installer, settings}, sandbox.environment()).status, 0);
}

// A block is recognised by its marker, so the executable must not contain that text itself: it
// could be taken for the start of a block in the middle of the program.
TEST(InstallerMarker, TheProgramsDoNotHoldItVerbatim) {
  std::string marker = install::installerMarker();
  for (const std::string& program : {std::string(QEL_BINARY), stampTool()}) {
    auto image = platform::readFile(program);
    ASSERT_TRUE(image) << program;
    EXPECT_EQ(image->find(marker), std::string::npos) << program;
  }
}

}  // namespace
}  // namespace qel::testing
