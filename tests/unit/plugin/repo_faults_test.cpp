// Saving the enabled list fails without losing it: whatever step fails, the previous list
// stays whole and no temporary file is left in the git folder.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <functional>

#include "plugin/repo.hpp"
#include "support/file_size_limit.hpp"
#include "support/scratch_dir.hpp"
#include "support/unprivileged.hpp"

namespace qel::plugin {
namespace {

// Makes a save of the enabled list fail in two ways and checks that the file on disk is untouched.
// Each case starts from a fresh folder holding a two-name list, enables more names in memory, and
// then runs its own function, which returns true if the save failed as expected.
TEST(RepoListFaults, AFailedSaveKeepsTheListAndLeavesNoTemporary) {
  struct Case {
    std::string name;
    std::function<bool(RepoPluginManager&, const std::string& gitDir)> failsToSave;
  };
  const std::vector<Case> cases = {
      {"a full disk",
       [](RepoPluginManager& list, const std::string&) {
         testsupport::FileSizeLimit full(64);
         return !list.Save().has_value();
       }},
      {"a git folder closed to writing",
       [](RepoPluginManager& list, const std::string& gitDir) {
         EXPECT_TRUE(platform::setMode(gitDir, 0555).has_value());
         // Root passes over permission bits, so the save has to run unprivileged to be refused.
         // The expected failure is turned into status 0.
         int status = testsupport::runUnprivileged([&] { return list.Save().has_value() ? 1 : 0; });
         EXPECT_TRUE(platform::setMode(gitDir, 0700).has_value());
         return status == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScratchDir gitDir;
    const std::string path = gitDir.join(std::string(kRepoPluginsFile));
    ASSERT_TRUE(platform::writeFile(path, "lint\nperf\n", 0644).has_value());
    RepoPluginManager list(path);
    list.Enable("lint");
    // This name alone takes the new list well past the 64 bytes that the first case allows.
    list.Enable(std::string(4096, 'x'));
    EXPECT_TRUE(c.failsToSave(list, gitDir.path()));
    EXPECT_EQ(platform::readFile(path).value_or("<missing>"), "lint\nperf\n");
    // The list must be the folder's only entry, so a leftover temporary under whatever name is
    // noticed.
    EXPECT_EQ(platform::listDir(gitDir.path()).value_or(std::vector<std::string>{}),
              std::vector<std::string>{std::string(kRepoPluginsFile)});
  }
}

}  // namespace
}  // namespace qel::plugin
#endif
