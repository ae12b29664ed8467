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

}  // namespace
}  // namespace qel::plugin
