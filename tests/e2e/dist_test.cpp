// Release files: scripts/dist lays executables out as the release server serves them,
// stripped, each checksum matching its file, and the latest file naming the version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.hpp"
#include "support/qel_process.hpp"
#include "support/scratch_dir.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;

const std::string kDist = std::string(QEL_SOURCE_DIR) + "/scripts/dist";

ProcessResult runShell(const std::string& script, const std::string& workdir) {
  return runProgram("/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin", "LC_ALL=C"}, workdir);
}

TEST(Dist, LaysOutStrippedExecutablesWithMatchingChecksumsAndTheLatestFile) {
  testsupport::ScratchDir out;
  ProcessResult made = runProgram(kDist, {out.path(), "v9.8.7", std::string("linux/amd64=") + QEL_BINARY},
                                  {"PATH=/usr/bin:/bin", "LC_ALL=C"});
  ASSERT_EQ(made.status, 0) << made;

  const std::string dir = out.join("qel/v9.8.7/linux/amd64");
  EXPECT_THAT(made.out, HasSubstr(dir + "/qel-installer\n"));
  EXPECT_THAT(made.out, HasSubstr(dir + "/qel-installer.sha256\n"));
  EXPECT_THAT(made.out, HasSubstr(out.join("qel/release/latest")));

  // The checksum file is what sha256sum writes, and it verifies the file beside it.
  ProcessResult check = runShell("sha256sum -c qel-installer.sha256", dir);
  EXPECT_EQ(check.status, 0) << check;
  auto sum = platform::readFile(dir + "/qel-installer.sha256");
  ASSERT_TRUE(sum.has_value());
  EXPECT_THAT(*sum, ::testing::MatchesRegex("[0-9a-f]{64}  qel-installer\n"));

  auto latest = platform::readFile(out.join("qel/release/latest"));
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(*latest, "v9.8.7");  // exactly the version: installed copies trim nothing

  // Stripped (no symbol table left), small enough to download, and still runnable.
  ProcessResult symbols = runShell("nm qel-installer 2>&1", dir);
  EXPECT_THAT(symbols.out, HasSubstr("no symbols")) << symbols;
#ifndef __SANITIZE_ADDRESS__
  // Release files come from optimised builds; a sanitizer build's executable is many times larger.
  EXPECT_LE(std::filesystem::file_size(dir + "/qel-installer"), 8u * 1000 * 1000);
  // The release file runs on any Linux: no loader, no shared library (the sanitizer build
  // needs the shared C library).
  ProcessResult ldd = runShell("ldd qel-installer 2>&1", dir);
  EXPECT_THAT(ldd.out, HasSubstr("not a dynamic executable")) << ldd;
#endif
  testsupport::ScratchDir home;
  ASSERT_TRUE(platform::writeFile(home.join(".qel.yaml"), configYaml(realGitPath()), 0600).has_value());
  ProcessResult version = runProgram("/bin/sh", {"-c", "ln -s qel-installer qel && ./qel version"},
                                     {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + home.path()}, dir);
  EXPECT_EQ(version.status, 0) << version;
  EXPECT_THAT(version.out, HasSubstr("linux/amd64"));
}

TEST(Dist, RefusesABadVersionOrAMissingExecutableAndWritesNoLatestFile) {
  testsupport::ScratchDir out;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  for (const Case& c : {Case{{out.path(), "9.8.7", "linux/amd64=/bin/true"}, 2, "version must look like v1.2.3"},
                        Case{{out.path(), "v9.8.7", "linux/amd64=/nonexistent/qel"}, 1, "no executable at"},
                        Case{{out.path(), "v9.8.7", "/bin/true"}, 2, "is not OS/ARCH=EXECUTABLE"},
                        Case{{out.path(), "v9.8.7"}, 2, "usage: scripts/dist"}}) {
    ProcessResult made = runProgram(kDist, c.args, {"PATH=/usr/bin:/bin", "LC_ALL=C"});
    EXPECT_EQ(made.status, c.status) << made;
    EXPECT_THAT(made.err, HasSubstr(c.message));
    EXPECT_FALSE(platform::exists(out.join("qel/release/latest")));
  }
}

}  // namespace
}  // namespace qel::testing
