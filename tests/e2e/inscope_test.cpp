// A pass-through in a repository whose origin is on a configured server, when git's files
// prove it, starts git once: no listing of git's configuration first, and the one run
// still takes the tool's credentials.
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

class InScope : public ::testing::Test {
 protected:
  // The git processes one run through the tool started, each as its argument list.
  std::vector<Args> gitRunsOf(const Args& args) {
    const size_t before = f.recorder.calls().size();
    ProcessResult result = f.git(args);
    EXPECT_EQ(result.status, 0) << result;
    std::vector<Args> calls = f.recorder.calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
    return calls;
  }

  FlowSandbox f;
};

TEST_F(InScope, StatusAndFetchStartGitOnceWithTheToolsCredentials) {
  EXPECT_EQ(gitRunsOf({"status", "--short"}), std::vector<Args>{routed({"status", "--short"})});
  f.takeRequests("git");
  f.server.clearRequests();
  EXPECT_EQ(gitRunsOf({"fetch", "origin"}), std::vector<Args>{routed({"fetch", "origin"})});
  expectRoutedRequests(f.takeRequests("git"));
}

TEST_F(InScope, FilesThatDoNotProveTheRemotesAskGitFirst) {
  const std::string config = platform::joinPath(f.work, ".git/config");
  const std::string original = platform::readFile(config).value();
  ASSERT_TRUE(platform::writeFile(config, original + "[include]\n\tpath = more.inc\n"));
  std::vector<Args> runs = gitRunsOf({"status", "--short"});
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_THAT(runs.front(), ::testing::Contains("--list"));
  EXPECT_EQ(runs.back(), routed({"status", "--short"})) << "still routed";
}

}  // namespace
}  // namespace qel::testing
