#include <gtest/gtest.h>

#include "plugin/plugin.hpp"
#include "plugin_fixture.hpp"

namespace qel::plugin {
namespace {

using PluginUpdate = PluginFixture;

// A hand-made plugin folder inside a repository (a home folder kept under git) must never
// make the refresh reset that repository.
TEST_F(PluginUpdate, LeavesAnEnclosingRepositoryAlone) {
  testing::runTestGit({"init", "-q", "-b", "main", home_.path()});
  testing::runTestGit({"-C", home_.path(), "commit", "-q", "--allow-empty", "-m", "dotfiles"});
  std::string tracked = home_.join("notes.txt");
  ASSERT_TRUE(platform::writeFile(tracked, "committed\n").has_value());
  testing::runTestGit({"-C", home_.path(), "add", "notes.txt"});
  testing::runTestGit({"-C", home_.path(), "commit", "-q", "-m", "notes"});
  ASSERT_TRUE(platform::writeFile(tracked, "work in progress\n").has_value());

  script("handmade", "pre-commit", "exit 0");
  auto plugin = NewScriptPlugin(folder("handmade"), streams());
  auto r = runner();
  EXPECT_TRUE(plugin->Update(*r).has_value());
  EXPECT_EQ(*platform::readFile(tracked), "work in progress\n");
}

// git plugin update under GIT_DIR, GIT_WORK_TREE and GIT_INDEX_FILE naming the user's
// repository, or a runner with the user's -C: the reset and the pull are the clone's.
TEST_F(PluginUpdate, RefreshesTheCloneAndNeverTheRepositoryTheUsersGitNames) {
  const std::string user = makeRepo("user");
  const std::string source = makeRepo("lint-src");
  ASSERT_TRUE(platform::writeFile(platform::joinPath(source, "pre-commit"), "#!/bin/sh\n", 0755).has_value());
  testing::runTestGit({"-C", source, "add", "pre-commit"});
  testing::runTestGit({"-C", source, "commit", "-q", "-m", "hook"});
  testing::runTestGit({"clone", "-q", source, folder("lint")});
  auto plugin = NewScriptPlugin(folder("lint"), streams());
  ASSERT_TRUE(plugin->ExistMethod("pre-commit"));

  const std::string gitDir = platform::joinPath(user, ".git");
  auto base = runner();
  const std::vector<git::Runner> users = {
      base->WithLeadingOptions({"-C", user}),
      base->WithEnvironment({"GIT_DIR=" + gitDir, "GIT_WORK_TREE=" + user, "GIT_INDEX_FILE=" + gitDir + "/index"}),
  };
  int round = 0;
  for (const auto& userRunner : users) {
    SCOPED_TRACE(round);
    const std::string staged = "staged" + std::to_string(++round);
    ASSERT_TRUE(platform::writeFile(platform::joinPath(user, staged), "new\n").has_value());
    testing::runTestGit({"-C", user, "add", staged});
    ASSERT_TRUE(platform::writeFile(platform::joinPath(user, "notes"), "unstaged\n").has_value());
    testing::runTestGit({"-C", source, "commit", "-q", "--allow-empty", "-m", "v" + std::to_string(round)});

    ASSERT_TRUE(plugin->Update(userRunner).has_value()) << err();
    EXPECT_EQ(testing::runTestGit({"-C", folder("lint"), "log", "-1", "--format=%s"}), "v" + std::to_string(round) + "\n");
    EXPECT_EQ(*platform::readFile(platform::joinPath(user, "notes")), "unstaged\n");
    EXPECT_EQ(testing::runTestGit({"-C", user, "diff", "--cached", "--name-only"}), staged + "\n");
    testing::runTestGit({"-C", user, "commit", "-q", "-m", staged});
  }
}

}  // namespace
}  // namespace qel::plugin
