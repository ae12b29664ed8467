// A configuration save that fails at any step (no folder, a folder closed to writing, the
// final rename) reports it and leaves the previous file whole and no temporary behind. A
// write cut short by a full disk is in save_test.cpp.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>

#include "config/config.hpp"
#include "home_fixture.hpp"
#include "support/unprivileged.hpp"

namespace qel::config {
namespace {

class SaveFaults : public HomeFixture {
 protected:
  std::vector<std::string> entries(const std::string& dir) const {
    auto names = platform::listDir(dir).value_or(std::vector<std::string>{"<unreadable>"});
    std::sort(names.begin(), names.end());
    return names;
  }
  static Config changed() {
    Config config;
    config.Git.Path = "/opt/git/bin/git";
    return config;
  }
};

TEST_F(SaveFaults, AHomeFolderThatDoesNotExistIsNotMade) {
  const std::string missing = platform::joinPath(homePath(), "gone");
  testsupport::ScopedEnv home(std::string(platform::kHomeVariable), missing);
  auto saved = changed().Save();
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().message().find(missing), std::string::npos) << saved.error().message();
  EXPECT_FALSE(platform::exists(missing));
  EXPECT_TRUE(entries(homePath()).empty());
}

TEST_F(SaveFaults, AFolderClosedToWritingKeepsTheOldFile) {
  writeConfig("debug: true\n");
  const auto before = entries(homePath());
  // Readable and searchable for the unprivileged account, writable for nobody but root.
  ASSERT_TRUE(platform::setMode(homePath(), 0555).has_value());
  ASSERT_TRUE(platform::setMode(configPath(), 0644).has_value());
  int status = testsupport::runUnprivileged([] { return changed().Save().has_value() ? 1 : 0; });
  ASSERT_TRUE(platform::setMode(homePath(), 0700).has_value());
  EXPECT_EQ(status, 0) << "the save succeeded or the child failed";
  EXPECT_EQ(readConfig(), "debug: true\n");
  EXPECT_EQ(entries(homePath()), before);
}

TEST_F(SaveFaults, AFailedRenameRemovesTheWrittenTemporary) {
  // The configuration path is taken by a folder with something in it: the new text is
  // written to a temporary first, and the rename over the folder fails last.
  ASSERT_TRUE(platform::makeDirs(configPath()).has_value());
  ASSERT_TRUE(platform::writeFile(platform::joinPath(configPath(), "keep"), "k").has_value());
  const auto before = entries(homePath());
  EXPECT_FALSE(changed().Save().has_value());
  EXPECT_EQ(entries(homePath()), before);
  EXPECT_EQ(platform::readFile(platform::joinPath(configPath(), "keep")).value_or(""), "k");
}

}  // namespace
}  // namespace qel::config
#endif
