// Files in the home folder that someone else planted or loosened: a configuration or a
// protection key that is a link to a device, a FIFO or far too large is refused with a
// clear error instead of filling memory or waiting for ever, and a configuration other
// users could read is closed to them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "support/qel_process.hpp"
#include "support/scoped_env.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Keeps opening a FIFO for writing and closing it again, so that a reader that opened it
// blocking gets its end of input instead of waiting for ever (a build without the guard
// then fails the test's checks rather than hanging it).
class FifoReleaser {
 public:
  explicit FifoReleaser(std::string path)
      : path_(std::move(path)), thread_([this] {
          while (!done_) {
            int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~FifoReleaser() {
    done_ = true;
    thread_.join();
  }
  FifoReleaser(const FifoReleaser&) = delete;
  FifoReleaser& operator=(const FifoReleaser&) = delete;

 private:
  std::string path_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class PlantedFiles : public RecordingGitTest {
 protected:
  std::string configPath() const { return sandbox_.configPath(); }
  void replaceWithFifo(const std::string& path) const {
    ASSERT_TRUE(platform::removeFile(path));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  void replaceWithLink(const std::string& path, const std::string& target) const {
    ASSERT_TRUE(platform::removeFile(path));
    ASSERT_TRUE(platform::createSymlink(target, path));
  }
};

TEST_F(PlantedFiles, AConfigurationThatIsNoBoundedRegularFileIsRefused) {
  struct Case {
    std::string what;
    std::function<void()> plant;
    std::string error;
  };
  const std::string path = configPath();
  const std::string valid = platform::readFile(path).value_or("");
  const std::vector<Case> cases = {
      {"link to /dev/zero", [&] { replaceWithLink(path, "/dev/zero"); }, path + " is not a regular file"},
      {"FIFO", [&] { replaceWithFifo(path); }, path + " is not a regular file"},
      {"folder", [&] { ASSERT_TRUE(platform::removeFile(path)); ASSERT_TRUE(platform::makeDirs(path)); },
       path + " is not a regular file"},
      {"over 1 MiB", [&] { sandbox_.writeConfig(valid + "#" + std::string(1 << 20, 'x') + "\n"); },
       path + " is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)platform::removeAll(path);
    sandbox_.writeConfig(valid);
    c.plant();
    FifoReleaser releaser(path);
    ProcessResult result = sandbox_.run("qel", {"status"});
    // A configuration that cannot be read is one line on standard error, nothing on
    // standard output.
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(" FATA " + c.error + "\n"));
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
  EXPECT_THAT(git_.calls(), IsEmpty());

  // A configuration kept as a link to a regular file (a folder of dotfiles) still serves.
  (void)platform::removeAll(path);
  const std::string kept = sandbox_.writeFile("dotfiles/qel.yaml", valid, 0600);
  ASSERT_TRUE(platform::createSymlink(kept, path));
  ProcessResult linked = sandbox_.run("qel", {"status"});
  EXPECT_EQ(linked.status, 0) << linked;
  EXPECT_EQ(git_.callsOf("status").size(), 1u);
}

TEST_F(PlantedFiles, AProtectionKeyThatIsNoRegularFileOfItsSizeIsRefused) {
  // A configuration holding a protected password, and so a key in the home folder.
  std::string stored;
  {
    testsupport::ScopedEnv home(std::string(platform::kHomeVariable), sandbox_.home());
    auto sealed = platform::protectData("tok-alice");
    ASSERT_TRUE(sealed) << sealed.error().message();
    stored = *sealed;
  }
  sandbox_.writeConfig(configYaml(git_.path(), "    - host: corvan.example\n      protocol: https\n"
                                               "      username: alice\n      password: " +
                                                   stored + "\n"));
  const std::string key = sandbox_.path("home/.qel/key");
  ASSERT_TRUE(platform::isRegularFile(key));
  const std::string original = platform::readFile(key).value_or("");

  struct Case {
    std::string what;
    std::function<void()> plant;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"link to /dev/zero", [&] { replaceWithLink(key, "/dev/zero"); }, key + " is not a regular file"},
      {"FIFO", [&] { replaceWithFifo(key); }, key + " is not a regular file"},
      {"longer than a key", [&] { sandbox_.writeFile("home/.qel/key", original + "x", 0600); },
       key + " is larger than 32 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)platform::removeAll(key);
    sandbox_.writeFile("home/.qel/key", original, 0600);
    c.plant();
    FifoReleaser releaser(key);
    ProcessResult result = sandbox_.run("qel", {"version"});
    // The password cannot be read: the user is told why and can log in again.
    EXPECT_EQ(result.status, 0) << result;
    EXPECT_THAT(result.err, HasSubstr("cannot read the protected password of remote corvan.example:443, log in "
                                      "again: protection key " +
                                      key + " is unusable: " + c.error + "\n"));
  }
}

TEST_F(PlantedFiles, AConfigurationOthersCanReadIsClosedToThemWithOneWarning) {
  const std::string path = configPath();
  ASSERT_TRUE(platform::setMode(path, 0644));
  ProcessResult first = sandbox_.run("qel", {"status"});
  ASSERT_EQ(first.status, 0) << first;
  EXPECT_EQ(platform::fileMode(path).value_or(-1), 0600);
  const std::string warning = "config file " + path + " could be read by other users (mode 0644); its mode is now 0600";
  EXPECT_THAT(first.err, HasSubstr(" WARN " + warning + "\n"));
  EXPECT_EQ(first.err.find(warning), first.err.rfind(warning)) << "one warning";

  ProcessResult second = sandbox_.run("qel", {"status"});
  ASSERT_EQ(second.status, 0) << second;
  EXPECT_THAT(second.err, Not(HasSubstr("other users")));
}

}  // namespace
}  // namespace qel::testing
