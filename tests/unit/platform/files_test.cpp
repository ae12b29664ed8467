/*
 * Exercises the file, folder, link and path helpers against real files in a scratch folder. Each
 * test builds the files it needs there and compares results, error texts and file identities with
 * what it made. The path lookup test also changes the working folder and PATH, which belong to the
 * whole process, and so has to put them back.
 */
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/scratch_dir.hpp"

namespace qel::platform {
namespace {

using testsupport::ScratchDir;

TEST(Files, WriteReadModeAndRemove) {
  ScratchDir dir;
  std::string path = dir.join("data");
  // The explicit length 6 keeps the bytes after the zero, where a plain C string would end.
  // Together with "\r\n" and 0xff they show that nothing is translated or cut.
  std::string bytes("a\0b\r\n\xff", 6);
  ASSERT_TRUE(writeFile(path, bytes, 0640).has_value());
  EXPECT_EQ(*readFile(path), bytes);
  EXPECT_TRUE(exists(path));
  EXPECT_TRUE(isRegularFile(path));
  EXPECT_FALSE(isDirectory(path));
  // Mode 0640 has no execute bit, so the later change to 0755 is what turns the answer around.
  EXPECT_FALSE(isExecutable(path));
  ASSERT_TRUE(setMode(path, 0755).has_value());
  EXPECT_EQ(*fileMode(path), 0755);
  EXPECT_TRUE(isExecutable(path));
  ASSERT_TRUE(removeFile(path).has_value());
  EXPECT_FALSE(exists(path));

  auto missing = readFile(path);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "open " + path + ": no such file or directory");
  // Removing a file that is not there is an error, whereas removeAll treats it as success.
  EXPECT_FALSE(removeFile(path).has_value());
}

TEST(Files, FoldersAreMadeListedAndRemovedWhole) {
  ScratchDir dir;
  std::string deep = dir.join("a/b/c");
  ASSERT_TRUE(makeDirs(deep).has_value());
  ASSERT_TRUE(makeDirs(deep).has_value());  // already there
  EXPECT_TRUE(isDirectory(deep));
  ASSERT_TRUE(writeFile(dir.join("a/f"), "x").has_value());
  auto names = *listDir(dir.join("a"));
  // Sorted because the order in which a folder lists its entries is not fixed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "f"}));
  EXPECT_FALSE(makeDirs(dir.join("a/f/g")).has_value());  // a file is in the way
  ASSERT_TRUE(removeAll(dir.join("a")).has_value());
  EXPECT_FALSE(exists(dir.join("a")));
  EXPECT_TRUE(removeAll(dir.join("a")).has_value());  // nothing left to remove is fine
}

TEST(Files, SymlinksAndSameFile) {
  ScratchDir dir;
  std::string target = dir.join("target");
  std::string link = dir.join("link");
  ASSERT_TRUE(writeFile(target, "t").has_value());
  ASSERT_TRUE(writeFile(dir.join("other"), "t").has_value());
  ASSERT_TRUE(createSymlink(target, link).has_value());
  EXPECT_TRUE(isSymlink(link));
  EXPECT_FALSE(isSymlink(target));
  EXPECT_EQ(*readSymlink(link), target);
  EXPECT_TRUE(sameFile(link, target));
  EXPECT_TRUE(sameFile(target, dir.path() + "/./target"));
  EXPECT_FALSE(sameFile(target, dir.join("other")));  // same content, another file
  // Two paths are the same file only if both exist; a missing one gives false and not an error.
  EXPECT_FALSE(sameFile(target, dir.join("missing")));

  // One file's identity, asked once, tells it from others however they are spelled.
  const std::optional<FileIdentity> identity = fileIdentity(target);
  ASSERT_TRUE(identity.has_value());
  // Links are followed, so the identity is that of the target and not of the link itself.
  EXPECT_EQ(fileIdentity(link), identity);
  EXPECT_EQ(fileIdentity(dir.path() + "/./target"), identity);
  EXPECT_NE(fileIdentity(dir.join("other")), identity);
  EXPECT_NE(fileIdentity(dir.path()), identity);
  EXPECT_EQ(fileIdentity(dir.join("missing")), std::nullopt);
}

// The kind of file is judged after following links: a link to a regular file is read, while links
// to a device or a FIFO are refused like the things they point to.
TEST(Files, ABoundedReadTakesOnlyRegularFilesUpToTheLimit) {
  ScratchDir dir;
  const std::string small = dir.join("small");
  ASSERT_TRUE(writeFile(small, "12345").has_value());
  const std::string fifo = dir.join("fifo");
  // Nothing ever opens this FIFO for writing. An ordinary blocking open for reading would wait
  // forever, so the refusal must come without such a wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(createSymlink(small, dir.join("to-small")).has_value());
  // This device never ends, so a read without the check on the kind of file would stop only at the
  // limit.
  ASSERT_TRUE(createSymlink("/dev/zero", dir.join("to-zero")).has_value());
  ASSERT_TRUE(createSymlink(fifo, dir.join("to-fifo")).has_value());
  struct Case {
    std::string path;
    size_t limit;
    std::string read;     // what comes back, when it is read
    std::string refusal;  // else the error's message
  };
  // The limit is inclusive: the five bytes of "12345" pass with limit 5 and are refused with limit
  // 4, not cut to four. The refusal names the path as the caller gave it, not the link's target.
  const Case cases[] = {
      {small, 5, "12345", ""},
      {dir.join("to-small"), 5, "12345", ""},
      {small, 4, "", small + " is larger than 4 bytes"},
      {dir.join("to-zero"), 1024, "", dir.join("to-zero") + " is not a regular file"},
      {"/dev/zero", 1024, "", "/dev/zero is not a regular file"},
      {fifo, 1024, "", fifo + " is not a regular file"},
      {dir.join("to-fifo"), 1024, "", dir.join("to-fifo") + " is not a regular file"},
      {dir.path(), 1024, "", dir.path() + " is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = readRegularFile(c.path, c.limit);
    if (c.refusal.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, c.read);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), c.refusal);
    }
  }
}

// Reads go straight into the result in steps (the file's size first, then probes and
// doubling ones): files around and well beyond each step come back whole, and a file that
// says it is empty (as /proc's do) is still read to its end.
TEST(Files, WholeFilesComeBackByteForByteWhateverTheirSize) {
  ScratchDir dir;
  // The sizes include an empty file, one byte on either side of 4096, and 3 << 20 = 3145728 bytes
  // for many further steps.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{256}, size_t{4095}, size_t{4096}, size_t{4097},
                            size_t{300001}, size_t{3 << 20}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The second term shifts the pattern as the file goes on, so a repeated or misplaced block
    // shows up. Byte 5 is 655 & 0xff = 143, while byte 4101, exactly 4096 further on, is 144.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    const std::string path = dir.join("f" + std::to_string(size));
    ASSERT_TRUE(writeFile(path, bytes).has_value());
    EXPECT_EQ(*readFile(path), bytes);
    EXPECT_EQ(*readRegularFile(path, size), bytes);
    // For size 0 the subtraction would wrap round to the largest size_t, a limit that refuses
    // nothing.
    if (size > 0) {
      EXPECT_FALSE(readRegularFile(path, size - 1).has_value());
    }
  }
  auto status = readRegularFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_NE(status->find("Name:"), std::string::npos);
  // The closing line feed shows that the read went on to the end, although the file's stated size
  // gives no hint of its length.
  EXPECT_EQ(status->back(), '\n');
}

TEST(Files, RenameReplacesTheTarget) {
  ScratchDir dir;
  ASSERT_TRUE(writeFile(dir.join("from"), "new").has_value());
  ASSERT_TRUE(writeFile(dir.join("to"), "old").has_value());
  ASSERT_TRUE(renameFile(dir.join("from"), dir.join("to")).has_value());
  EXPECT_EQ(*readFile(dir.join("to")), "new");
  EXPECT_FALSE(exists(dir.join("from")));
}

// Only absolute PATH entries count. An empty or relative entry would let the working folder decide
// which program runs.
TEST(LookPath, SearchesAbsoluteEntriesOfTheToolsPathOnly) {
  ScratchDir dir;
  ASSERT_TRUE(makeDirs(dir.join("bin")).has_value());
  ASSERT_TRUE(makeDirs(dir.join("plain")).has_value());
  ASSERT_TRUE(writeFile(dir.join("bin/tool"), "#!/bin/sh\n", 0755).has_value());
  ASSERT_TRUE(writeFile(dir.join("plain/tool"), "not a program", 0644).has_value());
  ASSERT_TRUE(makeDirs(dir.join("relonly")).has_value());
  ASSERT_TRUE(writeFile(dir.join("rel"), "#!/bin/sh\n", 0755).has_value());
  ASSERT_TRUE(writeFile(dir.join("relonly/rel"), "#!/bin/sh\n", 0755).has_value());
  auto saved = getEnv("PATH");
  // The non-executable file comes first and is passed over; relative entries never count.
  setEnv("PATH", ":relonly:" + dir.join("plain") + ":" + dir.join("bin"));
  std::string cwd = currentDir();
  // Moving into the scratch folder makes the relative entries real: the empty one would find "rel"
  // and "relonly" would find "relonly/rel". Finding nothing therefore proves that both were
  // skipped.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  auto tool = lookPath("tool");
  auto rel = lookPath("rel");
  // Folder and PATH are restored before the results are checked, so a failed check leaves the
  // process as it was for later tests.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  setEnv("PATH", saved.value_or(""));
  EXPECT_EQ(tool, dir.join("bin/tool"));
  EXPECT_EQ(rel, std::nullopt);
  // A name that contains a slash is tested as it stands, without searching PATH, but it must still
  // be executable.
  EXPECT_EQ(lookPath(dir.join("bin/tool")), dir.join("bin/tool"));
  EXPECT_EQ(lookPath(dir.join("plain/tool")), std::nullopt);
  EXPECT_EQ(lookPath(""), std::nullopt);
}

#ifndef _WIN32
// Only the text is worked on, so none of these paths has to exist. In "a/b/../../.." the first two
// ".." cancel "b" and "a" and the third remains, giving "..". At the root there is nothing above,
// so "/../a" becomes "/a".
TEST(Paths, CleanJoinAndParentFollowTheLexicalRules) {
  struct Case {
    std::string in, clean;
  };
  const Case cases[] = {
      {"", "."},          {".", "."},           {"/", "/"},         {"//a//b/", "/a/b"}, {"a/./b/.", "a/b"},
      {"a/../b", "b"},    {"../a/..", ".."},    {"../../x", "../../x"}, {"/../a", "/a"}, {"a/b/../../..", ".."},
      {"/a/b/c", "/a/b/c"}, {"a/..", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.clean) << c.in;
  EXPECT_EQ(joinPath("/repo/", "./.git/../.git/HEAD"), "/repo/.git/HEAD");
  // An empty first part adds no slash; otherwise a relative path would turn into an absolute one.
  EXPECT_EQ(joinPath("", "a//b"), "a/b");
  EXPECT_EQ(dirName("/repo/.git/config"), "/repo/.git");
  EXPECT_EQ(dirName("config"), ".");
}
#endif

}  // namespace
}  // namespace qel::platform
