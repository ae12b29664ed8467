// A routed run makes no copy of the git configuration: it needs no temporary folder and no
// room on the disk, and leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/file_size_limit.hpp"
#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RoutingFaults : public ::testing::Test {
 protected:
  RoutingFaults() {
    tmp = f.sandbox.path("tmp");
    EXPECT_TRUE(platform::makeDirs(tmp));
    // A helper of the user's own, which the routed run must hide.
    std::string global = platform::readFile(f.sandbox.path("gitconfig")).value_or("");
    f.sandbox.writeFile("gitconfig", global + "[credential]\n\thelper = store\n");
  }
  ProcessResult fetch(const std::string& tmpdir) {
    return f.sandbox.run("git", {"fetch", "origin"}, {.workdir = f.work, .env = {"TMPDIR=" + tmpdir}});
  }
  std::vector<std::string> tmpEntries() const {
    return platform::listDir(tmp).value_or(std::vector<std::string>{"<unreadable>"});
  }

  FlowSandbox f;
  std::string tmp;
};

// A routed run hides the user's helper on git's command line and writes nothing: neither a
// missing temporary folder nor a full disk stands in its way, and nothing is left behind.
TEST_F(RoutingFaults, AMissingTemporaryFolderIsNoObstacle) {
  const std::string missing = f.sandbox.path("no-such-tmp");
  ProcessResult result = fetch(missing);
  EXPECT_EQ(result.status, 0) << result;
  EXPECT_FALSE(platform::exists(missing));
  EXPECT_THAT(f.gitCalls("fetch"), ::testing::SizeIs(1));
  EXPECT_THAT(f.takeRequests("git"), ::testing::Not(IsEmpty()));
}

TEST_F(RoutingFaults, AConfigurationLargerThanTheDiskWillTakeIsNoObstacle) {
  std::string global = platform::readFile(f.sandbox.path("gitconfig")).value_or("");
  f.sandbox.writeFile("gitconfig", "# " + std::string(256 * 1024, 'x') + "\n" + global);
  ProcessResult result = [&] {
    testsupport::FileSizeLimit full(64 * 1024);
    return fetch(tmp);
  }();
  EXPECT_EQ(result.status, 0) << result;
  EXPECT_THAT(tmpEntries(), IsEmpty());
}

}  // namespace
}  // namespace qel::testing
