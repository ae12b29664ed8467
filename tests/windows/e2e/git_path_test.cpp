// git.path on Windows: a git.path that is qel.exe itself under another name (the tool's own
// git.exe, a copy) is refused at once in one line naming git.path in %USERPROFILE%\.qel.yaml
// and the real git to write there, instead of starting itself without end; a git.path that
// names no file says so with the same alternative.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/windows_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(GitPath, TheToolItselfOrAMissingFileIsRefusedInOneLine) {
  WindowsSandbox sandbox;
  const std::string repo = sandbox.path("repo");
  ASSERT_TRUE(platform::makeDirs(repo));
  sandbox.git(repo, {"init", "-q", "-b", "main"});
  const std::string config = sandbox.configPath();
  const std::string ownGit = sandbox.link("git.exe");
  const std::string missing = sandbox.path("nowhere\\git.exe");
  const struct {
    std::string gitPath;
    std::string startName;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {ownGit, "git.exe", {"status"},
       "git.path in " + config + " names " + ownGit + ", which is qel itself: set it to " },
      // qel.exe is another file: the copy it starts as git knows the hand-over.
      {ownGit, "qel.exe", {"status"},
       ownGit + " was started as git but is qel itself: set git.path in " + config + " to " },
      {missing, "qel.exe", {"check"},
       "git.path in " + config + " names " + missing + ", which does not exist: set it to " },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startName + " " + c.gitPath);
    sandbox.writeConfig(configYaml(c.gitPath));
    ProcessResult result = sandbox.run(c.startName, c.args, {.workdir = repo});
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_EQ(result.out, "");
    // The alternative is the installer's own search: git for Windows, past the tool's copies.
    EXPECT_THAT(result.err, HasSubstr(" FATA " + c.said + "the real git, ")) << result;
    EXPECT_THAT(result.err, HasSubstr("mingw64")) << result;
    EXPECT_EQ(lines(result.err), 1u) << result;
  }
}

}  // namespace
}  // namespace qel::testing
