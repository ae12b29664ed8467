// The documentation's examples work: every block fenced as `sh` in the README and in the
// user and administrator pages runs, in order, in a scratch home folder with the built
// programs under build/, offline (release lookups go to a closed local port).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;

struct Block {
  int line;  // of the opening fence
  std::string text;
};

// The `sh` blocks of a Markdown text; other fences (console, text, yaml...) are skipped.
std::vector<Block> shellBlocks(const std::string& markdown) {
  std::vector<Block> blocks;
  bool inside = false;
  bool wanted = false;
  int number = 0;
  size_t start = 0;
  while (start < markdown.size()) {
    size_t end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    const std::string line = markdown.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (!inside) {
        wanted = line == "```sh";
        if (wanted) blocks.push_back({number, ""});
      }
      inside = !inside;
      continue;
    }
    if (inside && wanted) blocks.back().text += line + "\n";
  }
  return blocks;
}

std::string readSource(const std::string& relative) {
  auto text = platform::readFile(platform::joinPath(QEL_SOURCE_DIR, relative));
  if (!text) throw std::runtime_error("cannot read " + relative);
  return *text;
}

// One shell script: the prelude, then each block announced by its place in the file.
std::string scriptOf(const std::string& file, const std::string& prelude) {
  std::string script = "set -eu\n" + prelude;
  for (const auto& block : shellBlocks(readSource(file))) {
    script += "echo '### " + file + ":" + std::to_string(block.line) + "'\n" + block.text;
  }
  return script;
}

// A scratch home, and a working folder holding build/ (the build folder) for the examples.
struct DocSandbox {
  DocSandbox() {
    sandbox.removeConfig();
    // The home bin folder is not on the search path until an example puts it there.
    sandbox.setEnv("PATH", platform::dirName(realGitPath()) + ":/usr/bin:/bin");
    sandbox.setEnv("QEL_RELEASE_SERVER", "https://127.0.0.1:1");
    work = sandbox.path("work");
    if (!platform::makeDirs(work)) throw std::runtime_error("cannot make " + work);
    // The examples name the programs as build/bin/...
    if (!platform::createSymlink(platform::dirName(QEL_BIN_DIR), platform::joinPath(work, "build"))) {
      throw std::runtime_error("cannot link the build folder");
    }
  }

  ProcessResult runScript(const std::string& script) const {
    return runProgram("/bin/bash", {"-c", script}, sandbox.environment(), work);
  }

  QelSandbox sandbox;
  std::string work;
};

TEST(DocExamples, TheReadmeInstallsFromABuildAndItsExamplesRun) {
  DocSandbox f;
  const std::string script = scriptOf("README.md", "");
  ASSERT_THAT(script, HasSubstr("qel-stamp")) << "the README lost its install example";
  ProcessResult result = f.runScript(script);
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.out, HasSubstr("\n0\n")) << "the password was stored in clear";
  // To a pipe, git version is git's own answer.
  EXPECT_THAT(result.out, HasSubstr("\ngit version "));
  EXPECT_THAT(result.out, HasSubstr("Usage:\n  qel commit [git commit arguments]\n"));
  EXPECT_TRUE(platform::isSymlink(f.sandbox.path("home/bin/git")));
}

TEST(DocExamples, TheUserAndAdministratorPagesExamplesRun) {
  // Each page starts from qel installed by an installer without settings.
  const std::string prelude =
      "cp build/bin/qel qel-installer && ./qel-installer >/dev/null 2>&1\n"
      "export PATH=\"$HOME/bin:$PATH\"\n";
  for (const char* page : {"docs/commands.md", "docs/configuration.md", "docs/ignore-rules.md",
                           "docs/credentials.md", "docs/troubleshooting.md", "docs/administration.md",
                           "docs/plugins.md"}) {
    DocSandbox fresh;
    ProcessResult result = fresh.runScript(scriptOf(page, prelude));
    EXPECT_EQ(result.status, 0) << page << "\n" << result;
  }
}

TEST(DocExampleBlocks, OnlyShBlocksAreTaken) {
  const std::string markdown =
      "text\n```sh\necho one\n```\n```console\nmake demo\n```\n```\nplain\n```\n```sh\necho two\necho three\n```\n";
  const std::vector<Block> blocks = shellBlocks(markdown);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].line, 2);
  EXPECT_EQ(blocks[0].text, "echo one\n");
  EXPECT_EQ(blocks[1].line, 11);
  EXPECT_EQ(blocks[1].text, "echo two\necho three\n");
}

}  // namespace
}  // namespace qel::testing
