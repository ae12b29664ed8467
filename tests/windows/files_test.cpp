// Files, temporary files and per-user data protection on Windows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "support/protect_round_trip.hpp"
#include "support/scratch_dir.hpp"

namespace qel::platform {
namespace {

using testsupport::ScratchDir;

// The names are UTF-8 strings, one with é and ô and one with the euro sign, and what one call
// writes or moves is looked up again through others. Contents must come back byte for byte.
TEST(WindowsFiles, NamesOutsideAsciiWriteReadRenameAndList) {
  ScratchDir dir;
  std::string folder = dir.join("d\xc3\xa9p\xc3\xb4t");
  ASSERT_TRUE(makeDirs(joinPath(folder, "sub")).has_value());
  std::string file = joinPath(folder, "\xe2\x82\xac.txt");
  // The length is given because the literal holds a zero byte: 4 for "line", 2 for the line end, 1
  // zero, 3 for "end". Without it the string would stop after 6 bytes.
  ASSERT_TRUE(writeFile(file, std::string("line\r\n\0end", 10)).has_value());
  EXPECT_EQ(readFile(file).value_or(""), std::string("line\r\n\0end", 10));
  EXPECT_TRUE(isRegularFile(file));
  EXPECT_TRUE(isDirectory(folder));

  std::string other = joinPath(folder, "other");
  ASSERT_TRUE(writeFile(other, "old").has_value());
  // The target already exists with "old" in it, so the rename has to replace it.
  ASSERT_TRUE(renameFile(file, other).has_value());
  EXPECT_EQ(readFile(other).value_or(""), std::string("line\r\n\0end", 10));
  EXPECT_FALSE(exists(file));
  EXPECT_TRUE(sameFile(other, joinPath(joinPath(folder, "sub"), "..\\other")));

  auto names = listDir(folder);
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"other", "sub"}));
  ASSERT_TRUE(removeAll(folder).has_value());
  EXPECT_FALSE(exists(folder));

  auto missing = readFile(dir.join("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message().find(dir.join("missing")), std::string::npos);
}

TEST(WindowsFiles, AtomicFileReplacesOnCommitOnly) {
  ScratchDir dir;
  std::string target = dir.join("config.yaml");
  auto written = writeFile(target, "old");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  {
    // Leaving the block destroys the file object without a commit, and the target must keep its
    // old content.
    auto file = AtomicFile::open(target);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write("never committed").has_value());
  }
  EXPECT_EQ(readFile(target).value_or(""), "old");
  ASSERT_TRUE(writeFileAtomic(target, "new").has_value());
  EXPECT_EQ(readFile(target).value_or(""), "new");
  // Only the target is listed: neither the abandoned write nor the committed one may leave a
  // temporary file behind.
  EXPECT_EQ(listDir(dir.path()).value_or(std::vector<std::string>{}), std::vector<std::string>{"config.yaml"});

  auto temp = TempFile::create(dir.path(), "*.ps1");
  ASSERT_TRUE(temp.has_value());
  std::string name = temp->path();
  EXPECT_EQ(name.substr(name.size() - 4), ".ps1");
  EXPECT_EQ(dirName(name), dir.path());
}

// A working folder deeper than the classic 260-character limit: the tool's own file work
// there (the rule file read, the index copy, plugin folders, the update's replacement)
// goes through.
TEST(WindowsFiles, FileWorkBelowAFolderLongerThanTheClassicLimit) {
  ScratchDir dir;
  // The loop adds a separator and 40 characters each round: a start of 60 grows by 41 six times,
  // to 306. Each added name stays well below the 255 characters a component may have, so only the
  // whole path is long.
  std::string folder = dir.path();
  while (folder.size() < 300) folder = joinPath(folder, std::string(40, 'l'));
  const std::string repo = joinPath(folder, "repo");
  ASSERT_TRUE(makeDirs(joinPath(repo, ".corvan")).has_value()) << repo;
  EXPECT_TRUE(isDirectory(repo));

  const std::string rules = joinPath(repo, ".corvan\\qelignore");
  ASSERT_TRUE(writeFile(rules, "gen/\r\n").has_value());
  EXPECT_EQ(readFile(rules).value_or(""), "gen/\r\n");
  EXPECT_EQ(readRegularFile(rules, 1024).value_or(""), "gen/\r\n");
  EXPECT_TRUE(isRegularFile(rules));
  EXPECT_TRUE(sameFile(rules, joinPath(repo, ".corvan\\..\\.corvan\\qelignore")));

  // The index copy: a temporary beside it, linked or copied.
  const std::string index = joinPath(repo, "index");
  ASSERT_TRUE(writeFile(index, "DIRC").has_value());
  auto copy = TempFile::linkOrCopy(index, repo, "index-*");
  ASSERT_TRUE(copy.has_value()) << copy.error().message();
  EXPECT_EQ(readFile(copy->path()).value_or(""), "DIRC");

  // A plugin folder: made, listed, its manifest written atomically, removed whole.
  const std::string plugin = joinPath(folder, "plugins\\lint");
  ASSERT_TRUE(makeDirs(plugin).has_value());
  ASSERT_TRUE(writeFileAtomic(joinPath(plugin, "plugin.yaml"), "name: lint\n").has_value());
  auto names = listDir(plugin);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, std::vector<std::string>{"plugin.yaml"});
  ASSERT_TRUE(removeAll(plugin).has_value());
  EXPECT_FALSE(exists(plugin));

  // The update: the new program put in place of the old, the old one kept aside.
  const std::string program = joinPath(folder, "qel.exe");
  const std::string next = joinPath(folder, "qel.exe.new");
  ASSERT_TRUE(writeFile(program, "old").has_value());
  ASSERT_TRUE(writeFile(next, "new").has_value());
  // The new file takes over the program's name, which leaves the name in next free for the rename
  // below.
  auto replaced = replaceFile(next, program, joinPath(folder, "qel.exe.old"));
  ASSERT_TRUE(replaced.has_value()) << replaced.error().message();
  EXPECT_EQ(readFile(program).value_or(""), "new");
  ASSERT_TRUE(renameFile(program, next).has_value());
  EXPECT_FALSE(exists(program));
  ASSERT_TRUE(removeFile(next).has_value());

  // Removing the top folder of the chain takes everything below it along, the index copy included,
  // although copy is still in scope.
  ASSERT_TRUE(removeAll(dir.join(std::string(40, 'l'))).has_value());
  EXPECT_FALSE(exists(repo));
}

TEST(WindowsProtect, DataProtectionRoundTripForTheCurrentUser) {
  // A failed ASSERT inside the helper leaves only the helper; the wrapper stops this test as well.
  ASSERT_NO_FATAL_FAILURE(testsupport::expectProtectRoundTrips("qel-protected:dpapi1:"));
  // Damaged data is refused, never returned as something else.
  auto sealed = protectData("password");
  ASSERT_TRUE(sealed.has_value());
  // The bit is flipped in the decoded bytes and the result encoded again, so the text stays well
  // formed and the refusal has to come from unprotecting the data.
  auto bytes = protect::decode("dpapi1", *sealed);
  ASSERT_TRUE(bytes.has_value());
  (*bytes)[bytes->size() - 1] = static_cast<char>((*bytes)[bytes->size() - 1] ^ 1);
  EXPECT_FALSE(unprotectData(protect::encode("dpapi1", *bytes)).has_value());
  EXPECT_FALSE(unprotectData("qel-protected:aesgcm1:AAAA").has_value());
}

}  // namespace
}  // namespace qel::platform
