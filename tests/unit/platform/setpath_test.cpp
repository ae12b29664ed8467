/*
 * Checks that insertHomeBinPath keeps a single marked PATH line in the home's .profile, and that a
 * real shell reads it as meant.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/scratch_dir.hpp"

namespace qel::platform {
namespace {

using testsupport::ScratchHome;

TEST(InsertHomeBinPath, AddsOneMarkedLineOnceAndKeepsTheProfile) {
  ScratchHome home;
  std::string profile = home.join(".profile");
  // The text lacks a final newline, so one must be added or the export would join the EDITOR line.
  // Mode 0600 differs from the 0644 of a new profile, which shows that it is kept.
  ASSERT_TRUE(writeFile(profile, "umask 022\nexport EDITOR=vi", 0600).has_value());
  ASSERT_TRUE(insertHomeBinPath(home.join("bin")).has_value());
  std::string want = "umask 022\nexport EDITOR=vi\nexport PATH=\"$HOME/bin:$PATH\" # added by qel\n";
  EXPECT_EQ(*readFile(profile), want);
  EXPECT_EQ(*fileMode(profile), 0600);
  ASSERT_TRUE(insertHomeBinPath(home.join("bin")).has_value());
  EXPECT_EQ(*readFile(profile), want);
  EXPECT_EQ(listDir(home.path())->size(), 1u);
}

TEST(InsertHomeBinPath, MakesTheProfileAndQuotesAnOtherFolder) {
  ScratchHome home;
  std::string profile = home.join(".profile");
  ASSERT_TRUE(insertHomeBinPath("/opt/it's $odd").has_value());
  // The quote in the folder name closes the string, follows escaped and opens it again. `$odd`
  // stays literal, while `$PATH` stands outside and expands.
  EXPECT_EQ(*readFile(profile), "export PATH='/opt/it'\\''s $odd':\"$PATH\" # added by qel\n");
  EXPECT_EQ(*fileMode(profile), 0644);
  // A later folder replaces the earlier line rather than adding a second one.
  ASSERT_TRUE(insertHomeBinPath(home.join("bin")).has_value());
  EXPECT_EQ(*readFile(profile), "export PATH=\"$HOME/bin:$PATH\" # added by qel\n");
}

TEST(InsertHomeBinPath, TheLineWorksInAShell) {
  ScratchHome home;
  ASSERT_TRUE(insertHomeBinPath(home.join("bin")).has_value());
  ProcessDescription spec;
  spec.program = "/bin/sh";
  // `%%:*` cuts from the first colon on, leaving the first PATH entry.
  spec.args = {"-c", ". \"$HOME/.profile\"; printf %s \"${PATH%%:*}\""};
  auto out = std::make_shared<BufferStream>();
  spec.out = out;
  ASSERT_TRUE(runProcess(spec).has_value());
  EXPECT_EQ(out->data(), home.join("bin"));
}

}  // namespace
}  // namespace qel::platform
