// The private copy of the git configuration a routed run makes is removed on every way out,
// also when making it fails half-way; git is not started without it. (A run where git
// succeeds, fails, or the helper cannot be removed from the copy: credential_routing_test.)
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
    // A helper of the user's own, so that the routed run needs a private copy.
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

TEST_F(RoutingFaults, ATemporaryFolderThatDoesNotExistStopsTheRunBeforeGit) {
  const std::string missing = f.sandbox.path("no-such-tmp");
  ProcessResult result = fetch(missing);
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(missing));
  EXPECT_FALSE(platform::exists(missing));
  EXPECT_THAT(f.gitCalls("fetch"), IsEmpty());
  EXPECT_THAT(f.takeRequests("git"), IsEmpty());
}

TEST_F(RoutingFaults, ACopyCutShortByAFullDiskIsRemoved) {
  // The user's configuration is larger than the disk will take.
  std::string global = platform::readFile(f.sandbox.path("gitconfig")).value_or("");
  f.sandbox.writeFile("gitconfig", "# " + std::string(256 * 1024, 'x') + "\n" + global);
  ProcessResult result = [&] {
    testsupport::FileSizeLimit full(64 * 1024);
    return fetch(tmp);
  }();
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(tmpEntries(), IsEmpty());
  EXPECT_THAT(f.gitCalls("fetch"), IsEmpty());
  EXPECT_THAT(f.takeRequests("git"), IsEmpty());

  // With room again the same run works and still leaves nothing behind.
  ProcessResult again = fetch(tmp);
  EXPECT_EQ(again.status, 0) << again;
  EXPECT_THAT(tmpEntries(), IsEmpty());
}

}  // namespace
}  // namespace qel::testing
