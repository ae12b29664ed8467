// A plain pass-through decides "off the servers" from git's configuration files when they
// prove it, and asks git whenever anything could make a remote name a configured server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kServer = "corvan.test";

class OfflineScope : public ::testing::Test {
 protected:
  OfflineScope() : git_(sandbox_, "git", "exec \"" + realGitPath() + "\" \"$@\"") {
    sandbox_.writeConfig(configYaml(git_.path(), std::string("    - host: ") + kServer + "\n      protocol: https\n"));
    repo_ = sandbox_.makeRepo("repo");
    sandbox_.git(repo_, {"remote", "add", "origin", "https://elsewhere.example/group/repo.git"});
  }

  // The sandbox's environment names the global file (GIT_CONFIG_GLOBAL), leaves the system
  // file out and sets a ceiling: none of that adds settings, so none of it asks git.
  std::vector<std::string> environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env = sandbox_.environment();
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // Whether the tool asked git for its configuration before running the command.
  bool askedGit(const Args& args, const std::string& dir, const std::vector<std::string>& extra = {}) {
    const size_t before = git_.calls().size();
    ProcessResult result = runProgram(sandbox_.link("git"), args, environment(extra), dir);
    EXPECT_EQ(result.status, 0) << result;
    std::vector<std::vector<std::string>> calls = git_.calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().size() >= args.size() &&
                std::equal(args.begin(), args.end(), calls.back().end() - static_cast<std::ptrdiff_t>(args.size())))
        << "the user's command runs last, unchanged";
    return calls.size() > 1;
  }

  void appendToRepoConfig(const std::string& text) const {
    const std::string file = platform::joinPath(repo_, ".git/config");
    ASSERT_TRUE(platform::writeFile(file, platform::readFile(file).value() + text));
  }

  QelSandbox sandbox_;
  FakeGit git_;
  std::string repo_;
};

TEST_F(OfflineScope, ProvenOffTheServersGitRunsAlone) {
  EXPECT_FALSE(askedGit({"status", "--short"}, repo_));
  sandbox_.writeFile("repo/sub/dir/file.txt", "x\n");
  EXPECT_FALSE(askedGit({"status", "--short"}, sandbox_.path("repo/sub/dir")));
  sandbox_.writeFile("plain/file.txt", "x\n");
  EXPECT_FALSE(askedGit({"config", "--global", "user.name"}, sandbox_.path("plain")));
}

TEST_F(OfflineScope, AnyDoubtAsksGit) {
  // Options before the sub-command and variables that move git's search or its files.
  EXPECT_TRUE(askedGit({"-C", repo_, "status"}, repo_));
  EXPECT_TRUE(askedGit({"status"}, repo_, {"GIT_DIR=" + platform::joinPath(repo_, ".git")}));
  EXPECT_TRUE(askedGit({"status"}, repo_, {"GIT_CONFIG_COUNT=0"}));
  EXPECT_TRUE(askedGit({"status"}, repo_, {"GIT_CONFIG_PARAMETERS='core.pager'='cat'"}));
  // A linked worktree finds its repository through a .git file.
  sandbox_.git(repo_, {"worktree", "add", "-q", sandbox_.path("linked")});
  EXPECT_TRUE(askedGit({"status"}, sandbox_.path("linked")));
}

TEST_F(OfflineScope, FilesThatMayNameTheServerAskGit) {
  struct Case {
    const char* what;
    std::string file;  // below the sandbox root
    std::string text;  // appended
    // When the files still prove every remote and its URL, git is not asked either: the
    // remotes read from them decide.
    bool asksGit = true;
  };
  const std::vector<Case> cases = {
      {"a URL rewrite in the global file", "home/.gitconfig",
       "[url \"https://corvan.test/\"]\n\tinsteadOf = https://elsewhere.example/\n"},
      {"an include in the global file", "home/.gitconfig", "[include]\n\tpath = more.inc\n"},
      {"the server in the file GIT_CONFIG_GLOBAL names", "gitconfig", "[remote \"up\"]\n\turl = https://corvan.test/x.git\n", false},
      {"the server named in the XDG file", "home/.config/git/config", "# corvan.test\n", false},
      {"a second remote on the server", "repo/.git/config", "[remote \"up\"]\n\turl = https://CORVAN.test/g/r.git\n", false},
      {"a quoted URL git reads differently", "repo/.git/config", "[remote \"up\"]\n\turl = \"https://corv\"an.test/g/r.git\n"},
      {"a URL continued on the next line", "repo/.git/config", "[remote \"up\"]\n\tpushurl = https://corv\\\nan.test/g/r.git\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = sandbox_.path(c.file);
    const std::string before = platform::exists(path) ? platform::readFile(path).value() : std::string();
    sandbox_.writeFile(c.file, before + c.text);
    EXPECT_EQ(askedGit({"status", "--short"}, repo_), c.asksGit);
    sandbox_.writeFile(c.file, before);
  }
  EXPECT_FALSE(askedGit({"status", "--short"}, repo_)) << "every file is as it was";
}

TEST_F(OfflineScope, AnOriginOnTheServerIsStillRouted) {
  sandbox_.git(repo_, {"remote", "set-url", "origin", "https://corvan.test/group/repo.git"});
  // The files prove the origin as well: git runs once, routed.
  EXPECT_FALSE(askedGit({"status", "--short"}, repo_));
  const std::vector<std::string> last = git_.calls().back();
  EXPECT_THAT(last, ::testing::Contains("credential.helper=qel")) << "the run carries the tool's helper";
}

}  // namespace
}  // namespace qel::testing
