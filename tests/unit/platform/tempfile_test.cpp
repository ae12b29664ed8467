/*
 * Covers two kinds of file that clean up after themselves: TempFile, which removes its file when
 * dropped unless released, and AtomicFile with writeFileAtomic, which replace a target only on
 * commit. The tests count or list the folder's entries afterwards, because a leftover temporary
 * would otherwise go unnoticed.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/scratch_dir.hpp"

namespace qel::platform {
namespace {

using testsupport::ScratchDir;

TEST(TempFile, NameFollowsThePatternAndFileGoesAway) {
  ScratchDir dir;
  struct Case {
    const char* pattern;
    std::string prefix, suffix;
  };
  // The last `*` marks where the unique part goes, so `a*b*c` gives the prefix `a*b` and the
  // suffix `c`. Without a star it goes at the end.
  for (const Case& c : {Case{"gitconfig-*", "gitconfig-", ""}, Case{"*.ps1", "", ".ps1"},
                        Case{"a*b*c", "a*b", "c"}, Case{"plain", "plain", ""}}) {
    std::string path;
    {
      auto temp = TempFile::create(dir.path(), c.pattern);
      ASSERT_TRUE(temp.has_value()) << c.pattern;
      path = temp->path();
      std::string name = baseName(path);
      EXPECT_EQ(dirName(path), dir.path());
      // Strictly greater, so that the unique part cannot be empty.
      EXPECT_GT(name.size(), c.prefix.size() + c.suffix.size()) << name;
      EXPECT_EQ(name.substr(0, c.prefix.size()), c.prefix) << name;
      EXPECT_EQ(name.substr(name.size() - c.suffix.size()), c.suffix) << name;
      EXPECT_EQ(*fileMode(path), 0600);
      ASSERT_TRUE(temp->write("hello").has_value());
      ASSERT_TRUE(temp->close().has_value());
      EXPECT_EQ(*readFile(path), "hello");
    }
    // Closing the file earlier did not end its ownership: leaving the block still removes it.
    EXPECT_FALSE(exists(path)) << c.pattern;
  }
  // A separator in the pattern is refused.
  EXPECT_FALSE(TempFile::create(dir.path(), "a/b*").has_value());
}

TEST(TempFile, NamesAreUniqueAndReleaseKeepsTheFile) {
  ScratchDir dir;
  auto a = TempFile::create(dir.path(), "x-*");
  auto b = TempFile::create(dir.path(), "x-*");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path(), b->path());
  std::string kept = a->release();
  // The file now belongs to moved, which lives to the end of the test, so it must still exist at
  // the last check.
  TempFile moved = std::move(*b);
  std::string movedPath = moved.path();
  a = TempFile::create(dir.path(), "y-*");  // the released one is dropped here
  EXPECT_TRUE(exists(kept));
  EXPECT_TRUE(exists(movedPath));
}

TEST(AtomicFile, CommitReplacesContentAndSetsTheModeExactly) {
  ScratchDir dir;
  std::string target = dir.join("config");
  ASSERT_TRUE(writeFile(target, "old old old", 0644).has_value());
  // The target had 0644, so the mode comes from the argument and not from the file being replaced.
  ASSERT_TRUE(writeFileAtomic(target, "new", 0600).has_value());
  EXPECT_EQ(*readFile(target), "new");
  EXPECT_EQ(*fileMode(target), 0600);
  EXPECT_EQ(listDir(dir.path())->size(), 1u);
  ASSERT_TRUE(writeFileAtomic(dir.join("fresh"), "made", 0644).has_value());
  EXPECT_EQ(*fileMode(dir.join("fresh")), 0644);
}

TEST(AtomicFile, UncommittedOrFailedWriteLeavesTheOldFileAndNoTemporary) {
  ScratchDir dir;
  std::string target = dir.join("config");
  ASSERT_TRUE(writeFile(target, "old").has_value());
  {
    // Nothing commits this file, so leaving the block has to discard the temporary.
    auto file = AtomicFile::open(target);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write("half written").has_value());
  }
  EXPECT_EQ(*readFile(target), "old");
  EXPECT_EQ(*listDir(dir.path()), std::vector<std::string>{"config"});

  // The rename cannot put a file over a folder.
  std::string folder = dir.join("folder");
  ASSERT_TRUE(makeDirs(folder).has_value());
  ASSERT_TRUE(writeFile(dir.join("folder/keep"), "k").has_value());
  EXPECT_FALSE(writeFileAtomic(folder, "x").has_value());
  EXPECT_EQ(*readFile(dir.join("folder/keep")), "k");
  // Just config and folder: the failed rename cleaned up its temporary too.
  EXPECT_EQ(listDir(dir.path())->size(), 2u);

  // A missing parent folder is an error and is not created on the way.
  EXPECT_FALSE(writeFileAtomic(dir.join("missing/config"), "x").has_value());
}

TEST(AtomicFile, FolderNotWritableLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ScratchDir dir;
  std::string target = dir.join("config");
  ASSERT_TRUE(writeFile(target, "old").has_value());
  // Without write permission no entry can be created in the folder, so the temporary itself fails.
  // The mode is put back before any result is checked, so a failed expectation cannot leave the
  // folder locked for the cleanup.
  ASSERT_TRUE(setMode(dir.path(), 0500).has_value());
  auto result = writeFileAtomic(target, "new");
  ASSERT_TRUE(setMode(dir.path(), 0700).has_value());
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(*readFile(target), "old");
  EXPECT_EQ(*listDir(dir.path()), std::vector<std::string>{"config"});
}

TEST(AtomicFile, WritesThroughASymlinkAndKeepsIt) {
  ScratchDir dir;
  std::string real = dir.join("real");
  std::string link = dir.join("link");
  ASSERT_TRUE(writeFile(real, "old").has_value());
  ASSERT_TRUE(createSymlink(real, link).has_value());
  ASSERT_TRUE(writeFileAtomic(link, "new").has_value());
  // A rename onto the link's own path would leave a plain file here and the old text in real.
  EXPECT_TRUE(isSymlink(link));
  EXPECT_EQ(*readFile(real), "new");
}

}  // namespace
}  // namespace qel::platform
