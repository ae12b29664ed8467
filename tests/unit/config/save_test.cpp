// Writing the configuration file: protected passwords, no needless writes, private mode,
// atomic replacement.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>

#include "config/config.hpp"
#include "home_fixture.hpp"
#include "support/log_capture.hpp"

namespace qel::config {
namespace {

namespace fs = std::filesystem;

class SaveTest : public HomeFixture {
 protected:
  // With no port and https the entry's key is host:443, which is the form the warning about an
  // unreadable password is searched for.
  static RemoteConfig remote(std::string host, std::string password) {
    return RemoteConfig{std::move(host), "", "https", "alice", std::move(password), "v2", {}};
  }
  // Gives the first password line from its key up to the line end, without the newline. The text
  // must hold such a line, because substr throws when find returns npos.
  std::string passwordLine(const std::string& text) const {
    auto at = text.find("password: ");
    return text.substr(at, text.find('\n', at) - at);
  }
};

TEST_F(SaveTest, PasswordIsProtectedAtRestAndClearInMemory) {
  writeConfig("remotes:\n  - host: h.example\n    password: \"pa ss: w0rd\"\n");
  auto config = Parse();
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->Remotes[0].Password, "pa ss: w0rd");

  ASSERT_TRUE(config->Save().has_value());
  std::string first = readConfig();
  EXPECT_EQ(first.find("w0rd"), std::string::npos);
  // Skips the ten characters of "password: " to leave the stored value alone.
  EXPECT_TRUE(platform::isProtected(passwordLine(first).substr(10)));

  auto again = Parse();
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(again->Remotes[0].Password, "pa ss: w0rd");

  // Read protected and unchanged: written back in exactly the form it was read in, even
  // when something else in the file changes.
  again->Git.Path = "/usr/local/bin/git";
  ASSERT_TRUE(again->Save().has_value());
  std::string second = readConfig();
  // The file must have changed, or the save might have been skipped as needless and the comparison
  // of the password lines would prove nothing.
  EXPECT_NE(second, first);
  EXPECT_EQ(passwordLine(second), passwordLine(first));

  // A changed password is protected anew.
  again->Remotes[0].Password = "other";
  ASSERT_TRUE(again->Save().has_value());
  auto third = Parse();
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->Remotes[0].Password, "other");
}

TEST_F(SaveTest, PasswordThatCannotBeProtectedIsNeverWritten) {
  // No key can be made: the folder it would live in is taken by a file.
  ASSERT_TRUE(platform::writeFile(platform::joinPath(homePath(), ".qel"), "", 0600).has_value());
  Config config;
  config.Remotes.push_back(remote("h.example", "hunter2"));
  EXPECT_FALSE(config.Save().has_value());
  // The save must fail before it creates anything: no file with the clear password, and none with
  // the password left out.
  EXPECT_FALSE(platform::exists(configPath()));
}

TEST_F(SaveTest, UnreadableProtectedPasswordIsKeptAndReported) {
  Config config;
  config.Remotes.push_back(remote("h.example", "hunter2"));
  // The first save makes the key and stores the password protected with it.
  ASSERT_TRUE(config.Save().has_value());
  std::string saved = readConfig();
  // The per-user key is gone (another account's file, or a wiped profile).
  ASSERT_TRUE(platform::removeAll(platform::joinPath(homePath(), ".qel")).has_value());

  testsupport::LogCapture log;
  auto parsed = Parse();
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  // A password that cannot be read does not fail the whole parse. It comes back empty, and the
  // warning names the server but never the password.
  EXPECT_EQ(parsed->Remotes[0].Password, "");
  EXPECT_NE(log.text().find("WARN"), std::string::npos);
  EXPECT_NE(log.text().find("h.example:443"), std::string::npos);
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos);

  ASSERT_TRUE(parsed->Save().has_value());
  // The password is empty in memory, yet the save must write the protected form that was read.
  // Writing the empty one would lose the password for good, even if the key came back.
  EXPECT_EQ(readConfig(), saved);
}

#ifndef _WIN32
TEST_F(SaveTest, UnchangedContentIsNotWritten) {
  Config config;
  config.Remotes.push_back(remote("h.example", "secret"));
  ASSERT_TRUE(config.Save().has_value());
  // The time is set a day back so that any write shows, however coarse the file system's
  // timestamps are.
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(configPath(), old);
  struct stat before {};
  ASSERT_EQ(::stat(configPath().c_str(), &before), 0);

  // Saved once more by the same object, whose password is still in clear, and then by one read
  // back from the file. Both must come to the text already on disk.
  ASSERT_TRUE(config.Save().has_value());
  auto reparsed = Parse();
  ASSERT_TRUE(reparsed.has_value());
  ASSERT_TRUE(reparsed->Save().has_value());

  struct stat after {};
  ASSERT_EQ(::stat(configPath().c_str(), &after), 0);
  // Replacing the file by a rename would give it a new inode, and writing it in place a new time.
  // The two checks together exclude both.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fs::last_write_time(configPath()), old);
}
#endif

TEST_F(SaveTest, ShorterContentReplacesTheFileExactly) {
  // The old text is far longer than the new one, so a write over it without cutting it off would
  // leave a tail of x's and entries.
  writeConfig("# " + std::string(8192, 'x') + "\nremotes:\n  - host: a\n  - host: b\n");
  Config config;
  ASSERT_TRUE(config.Save().has_value());
  // Every section is written even at its default, and the old comment is not carried over.
  EXPECT_EQ(readConfig(),
            "debug: false\ngit:\n    path: \"\"\nremotes: []\nplugins: {}\nupdate:\n    disabled: false\n");
}

TEST_F(SaveTest, FileIsPrivate) {
  Config config;
  ASSERT_TRUE(config.Save().has_value());
  // The mask drops the file type bits. A mode that cannot be read becomes 0 and fails the
  // comparison.
  EXPECT_EQ(platform::fileMode(configPath()).value_or(0) & 0777, 0600);

  // An earlier release's world-readable file is closed, whether its content changes...
  ASSERT_TRUE(platform::setMode(configPath(), 0644).has_value());
  config.Debug = true;
  ASSERT_TRUE(config.Save().has_value());
  EXPECT_EQ(platform::fileMode(configPath()).value_or(0) & 0777, 0600);

  // ...or not.
  ASSERT_TRUE(platform::setMode(configPath(), 0644).has_value());
  // The content is the same, so there is nothing to write, but the mode must still be tightened.
  // Setting it only on a newly written file would not be enough.
  ASSERT_TRUE(config.Save().has_value());
  EXPECT_EQ(platform::fileMode(configPath()).value_or(0) & 0777, 0600);
}

TEST_F(SaveTest, LinkedFileIsUpdatedThroughTheLink) {
  std::string dotfiles = platform::joinPath(homePath(), "dotfiles");
  ASSERT_TRUE(platform::makeDirs(dotfiles).has_value());
  std::string real = platform::joinPath(dotfiles, "qel.yaml");
  ASSERT_TRUE(platform::writeFile(real, "debug: true\n", 0600).has_value());
  // The target is relative, so it is resolved from the folder that holds the link.
  ASSERT_TRUE(platform::createSymlink("dotfiles/qel.yaml", configPath()).has_value());

  auto config = Parse();
  ASSERT_TRUE(config.has_value());
  config->Update.Disabled = true;
  ASSERT_TRUE(config->Save().has_value());
  // A rename straight onto the configuration path would replace the link with a plain file and
  // leave the real one unchanged, so the save has to follow the link first.
  EXPECT_TRUE(platform::isSymlink(configPath()));
  auto text = platform::readFile(real);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("disabled: true"), std::string::npos);
}

#ifndef _WIN32
// Sorted, because a folder listing comes in no fixed order and the lists are compared whole.
std::vector<std::string> entries(const std::string& dir) {
  auto names = platform::listDir(dir);
  EXPECT_TRUE(names.has_value());
  std::vector<std::string> list = names.value_or(std::vector<std::string>{});
  std::sort(list.begin(), list.end());
  return list;
}

// A save that cannot complete leaves the previous file whole and no temporary behind.
TEST_F(SaveTest, FailedSaveKeepsTheOldFile) {
  Config config;
  ASSERT_TRUE(config.Save().has_value());
  const std::string old = readConfig();
  const auto before = entries(homePath());
  // Longer than the 512 bytes allowed below, so the write is sure to hit the limit.
  config.Git.Path = "/" + std::string(4096, 'g');

  {
    // A full disk: writes beyond a few bytes fail.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The signal's default action would end the test process. When it is ignored, the write beyond
    // the limit fails with an error instead.
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again.
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and the limit lifted before the checks, because it applies to every file
    // the process writes.
    auto status = config.Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(status.has_value());
    EXPECT_EQ(readConfig(), old);
    EXPECT_EQ(entries(homePath()), before);
  }

  if (::geteuid() != 0) {
    // A folder the user may not write to (root could write regardless).
    ASSERT_TRUE(platform::setMode(homePath(), 0500).has_value());
    auto status = config.Save();
    ASSERT_TRUE(platform::setMode(homePath(), 0700).has_value());
    EXPECT_FALSE(status.has_value());
    EXPECT_EQ(readConfig(), old);
    EXPECT_EQ(entries(homePath()), before);
  }
}
#endif

}  // namespace
}  // namespace qel::config
