// The well-known folders, the search-path list and the search for the real git.
#include <gtest/gtest.h>

#include <filesystem>

#include "locate/path.hpp"
#include "platform/platform.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_dir.hpp"

namespace qel::locate {
namespace {

using testsupport::ScopedEnv;

class PathTest : public ::testing::Test {
 protected:
  std::string home() const { return home_.path(); }
  std::string dir(const std::string& name) const {
    std::string path = home_.join(name);
    EXPECT_TRUE(platform::makeDirs(path).has_value());
    return path;
  }
  // A small program named git in the folder.
  std::string fakeGit(const std::string& folder) const {
    std::string path = platform::joinPath(folder, platform::exeName("git"));
    EXPECT_TRUE(platform::writeFile(path, "#!/bin/sh\nexit 0\n", 0755).has_value());
    return path;
  }
  // A link named git to the running test program, standing in for the tool's own git.
  std::string selfGit(const std::string& folder) const {
    std::string path = platform::joinPath(folder, platform::exeName("git"));
    EXPECT_TRUE(platform::createSymlink(platform::executablePath().value(), path).has_value());
    return path;
  }
  static std::string pathList(const std::vector<std::string>& entries) {
    std::string joined;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i) joined += platform::kPathListSeparator;
      joined += entries[i];
    }
    return joined;
  }

 private:
  testsupport::ScratchDir home_;
  ScopedEnv homeEnv_{std::string(platform::kHomeVariable), home_.path()};
  ScopedEnv pathEnv_{std::string(platform::kPathVariable), platform::getEnv(platform::kPathVariable)};
};

TEST_F(PathTest, WellKnownFoldersLieUnderHome) {
  EXPECT_EQ(HomeBinPath(), home() + "/bin");
  EXPECT_EQ(PluginRoot(), home() + "/.qel/plugins");
  EXPECT_EQ(CacheRoot(), home() + "/.qel/cache");
  EXPECT_FALSE(platform::exists(HomeBinPath()));

  ScopedEnv noHome(std::string(platform::kHomeVariable), std::nullopt);
  EXPECT_EQ(HomeBinPath(), "bin");
  EXPECT_EQ(PluginRoot(), ".qel/plugins");
  EXPECT_EQ(CacheRoot(), ".qel/cache");
}

TEST_F(PathTest, BinPathListKeepsEveryEntry) {
  platform::setEnv(platform::kPathVariable, "/a::/b c/ :");
  EXPECT_EQ(BinPathList(), (std::vector<std::string>{"/a", "", "/b c/ ", ""}));
}

TEST_F(PathTest, FindsTheRealGitBehindTheToolsOwn) {
  std::string bin = dir("bin");
  fakeGit(bin);  // any git in the user's bin folder is the tool's
  std::string toolDir = platform::dirName(platform::executablePath().value());
  std::string linked = dir("linked");
  selfGit(linked);
  std::string folder = dir("folder");
  dir("folder/git");
  std::string plain = dir("plain");
  ASSERT_TRUE(platform::writeFile(platform::joinPath(plain, "git"), "not a program", 0644).has_value());
  std::string real = dir("real");
  std::string realGit = fakeGit(real);
  std::string later = dir("later");
  fakeGit(later);

  struct Case {
    std::vector<std::string> entries;
    std::string found;
  };
  const std::vector<Case> cases = {
      {{bin, "", toolDir, linked, folder, plain, real, later, ""}, realGit},
      {{bin, linked, toolDir}, ""},
      // The user's bin folder spelled otherwise is still the user's bin folder.
      {{bin + "/", home() + "//bin", home() + "/./bin", real}, realGit},
      {{"", "", ""}, ""},
      // Relative to the working folder (the home folder here): never a fixed program.
      {{"real", "./real", "."}, ""},
      {{}, ""},
  };
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(home());
  ASSERT_TRUE(platform::writeFile(home() + "/git", "#!/bin/sh\n", 0755).has_value());
  for (const auto& c : cases) {
    platform::setEnv(platform::kPathVariable, pathList(c.entries));
    EXPECT_EQ(FindGitPath(), c.found) << pathList(c.entries);
  }
  std::filesystem::current_path(saved);
}

// The running executable is found once at the start and handed down: the search passes over
// that file's folder and every other name of that file, whatever program runs the search.
TEST_F(PathTest, TheRunningExecutableHandedDownIsPassedOver) {
  std::string tool = dir("tool");
  std::string self = fakeGit(tool);
  std::string linked = dir("linked");
  ASSERT_TRUE(platform::createSymlink(self, platform::joinPath(linked, platform::exeName("git"))).has_value());
  std::string real = dir("real");
  std::string realGit = fakeGit(real);

  struct Case {
    std::vector<std::string> entries;
    std::string found;
  };
  const std::vector<Case> cases = {
      {{tool, linked, real}, realGit},
      {{tool + "/", home() + "/./tool", linked}, ""},
      {{real, tool}, realGit},
  };
  for (const auto& c : cases) {
    platform::setEnv(platform::kPathVariable, pathList(c.entries));
    EXPECT_EQ(FindGitPath(self), c.found) << pathList(c.entries);
  }
  // Without a running executable to pass over nothing counts as the real git.
  EXPECT_EQ(FindGitPath(""), "");
}

}  // namespace
}  // namespace qel::locate
