// A git.path, or a search, that leads back to the tool is refused at once with one line
// naming git.path in the configuration file and the real git to write there: the same
// file, a link to it, a bare name the search path resolves to it, or a copy (which only
// the tool's mark on its own hand-over tells apart). git itself calling the tool as git,
// from a hook or an alias, is no such loop and keeps working.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A line count of standard error: the refusal is one line, no usage text after it.
size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class SelfStart : public ::testing::Test {
 protected:
  SelfStart() : repo_(sandbox_.makeRepo("repo")) {}

  // A copy of the built executable (not a link: another file) at root()/copies/name.
  std::string copyOfTool(const std::string& name) const {
    auto bytes = platform::readFile(QEL_BINARY);
    EXPECT_TRUE(bytes.has_value());
    return sandbox_.writeFile("copies/" + name, bytes.value_or(""), 0755);
  }

  // The tool's links first on the search path, then the real git's folder.
  std::vector<std::string> searchPath(const std::string& first = {}) const {
    std::string path = platform::dirName(sandbox_.link("git")) + ":" + platform::dirName(realGitPath()) + ":/usr/bin:/bin";
    return {"PATH=" + (first.empty() ? path : first + ":" + path)};
  }

  QelSandbox sandbox_;
  std::string repo_;
};

TEST_F(SelfStart, AGitPathThatIsTheToolIsRefusedInOneLine) {
  const std::string link = sandbox_.link("git");
  const std::string copy = copyOfTool("git");
  const std::string real = platform::dirName(realGitPath()) + "/git";
  const struct {
    const char* name;
    std::string gitPath;
    std::string said;
  } cases[] = {
      {"a bare name the search path resolves to the tool", "git",
       "git.path in " + sandbox_.configPath() + " names git, which is qel itself: set it to the real git, " + real},
      {"the tool's own link", link,
       "git.path in " + sandbox_.configPath() + " names " + link + ", which is qel itself: set it to the real git, " + real},
      {"a copy of the tool", copy,
       copy + " was started as git but is qel itself: set git.path in " + sandbox_.configPath() + " to the real git, " +
           real},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox_.writeConfig(configYaml(c.gitPath));
    for (const char* startName : {"git", "qel"}) {
      SCOPED_TRACE(startName);
      ProcessResult result = sandbox_.run(startName, {"status"}, {.workdir = repo_, .env = searchPath()});
      EXPECT_EQ(result.status, 1) << result;
      EXPECT_THAT(result.out, IsEmpty());
      EXPECT_THAT(result.err, HasSubstr(" FATA " + c.said + "\n")) << result;
      EXPECT_EQ(lines(result.err), 1u) << result;
    }
  }
}

// Without a configuration the stand-in hands its command line to the git it finds; a copy
// of the tool found first is refused by the copy itself, which knows the hand-over.
TEST_F(SelfStart, ACopyFoundOnTheSearchPathIsRefusedWithoutAConfiguration) {
  sandbox_.removeConfig();
  const std::string copy = copyOfTool("git");
  ProcessResult result =
      sandbox_.run("git", {"status"}, {.workdir = repo_, .env = searchPath(platform::dirName(copy))});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(" FATA " + copy + " was started as git but is qel itself: set git.path in " +
                                    sandbox_.configPath() + " to the real git, "));
  EXPECT_EQ(lines(result.err), 1u) << result;
}

// git running the tool as its git (a hook, a shell alias) is git's own call, not a loop.
TEST_F(SelfStart, GitsOwnHooksAndAliasesStillReachTheTool) {
  sandbox_.writeConfig(configYaml(realGitPath()));
  sandbox_.writeFile("repo/.git/hooks/pre-commit", "#!/bin/sh\ngit rev-parse --abbrev-ref HEAD > ../hook.out\n", 0755);
  ProcessResult commit =
      sandbox_.run("git", {"commit", "-q", "--allow-empty", "-m", "hooked"}, {.workdir = repo_, .env = searchPath()});
  EXPECT_EQ(commit.status, 0) << commit;
  EXPECT_EQ(platform::readFile(sandbox_.path("hook.out")).value_or(""), "main\n");

  ProcessResult alias = sandbox_.run("git", {"-c", "alias.top=!git log -1 --format=%s", "top"},
                                     {.workdir = repo_, .env = searchPath()});
  EXPECT_EQ(alias.status, 0) << alias;
  EXPECT_EQ(alias.out, "hooked\n");
}

// A git.path that names nothing, or no program, says so with the real git to write there.
TEST_F(SelfStart, AMissingGitIsNamedWithTheFileAndTheAlternative) {
  const std::string real = platform::dirName(realGitPath()) + "/git";
  const std::string folder = sandbox_.path("repo");
  const std::string text = sandbox_.writeFile("not-a-program", "text\n", 0644);
  const struct {
    std::string gitPath;
    std::string said;
  } cases[] = {
      {"/nonexistent/bin/git", "names /nonexistent/bin/git, which does not exist: set it to the real git, " + real},
      {text, "names " + text + ", which is not a program: set it to the real git, " + real},
      {folder, "names " + folder + ", which is not a program: set it to the real git, " + real},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gitPath);
    sandbox_.writeConfig(configYaml(c.gitPath));
    for (const char* startName : {"git", "qel"}) {
      for (const std::vector<std::string>& args : {std::vector<std::string>{"status"}, {"check"}}) {
        if (args.front() == "check" && std::string(startName) == "git") continue;
        ProcessResult result = sandbox_.run(startName, args, {.workdir = repo_, .env = searchPath()});
        EXPECT_EQ(result.status, 1) << result;
        EXPECT_THAT(result.err, HasSubstr(" FATA git.path in " + sandbox_.configPath() + " " + c.said + "\n")) << result;
        EXPECT_EQ(lines(result.err), 1u) << result;
      }
    }
  }
}

}  // namespace
}  // namespace qel::testing
