// Programs start git with a bare environment: no home folder, or one without the tool's
// configuration. Standing in for git there, the tool configures no server, so every command
// line is git's and gets git's answer; the credential helper knows nothing; the tool's own
// name still asks for the installer; and a configuration that exists but cannot be applied
// still stops git's stand-in with its error.
#include <cctype>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/matchers.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

// How the program sets up the home folder.
enum class Home { Unset, Missing, WithoutConfiguration };

struct HomeCase {
  const char* name;
  Home home;
};

const HomeCase kHomes[] = {
    {"unset", Home::Unset},
    {"a folder that does not exist", Home::Missing},
    {"a home without the configuration", Home::WithoutConfiguration},
};

// Two identical worlds side by side, one for the tool started as git and one for the real
// git, each with a repository "repo" holding an untracked and a staged file, and a
// repository to clone from; runs start in the world's folder or below, so that every path
// git prints is the same relative one.
class BareEnvironment : public ::testing::TestWithParam<HomeCase> {
 protected:
  BareEnvironment() {
    sandbox.removeConfig();
    source = sandbox.makeRepo("source");
    for (const char* world : {"tool", "git"}) {
      std::string repo = sandbox.makeRepo(std::string(world) + "/repo");
      sandbox.writeFile(std::string(world) + "/repo/untracked.txt", "new\n");
      sandbox.writeFile(std::string(world) + "/repo/staged.txt", "staged\n");
      sandbox.git(repo, {"add", "staged.txt"});
    }
  }

  // Only what such programs pass on, plus a fixed identity and dates for equal commits.
  std::vector<std::string> environment() const {
    std::vector<std::string> env = {
        "LC_ALL=C", "LANG=C",
        "PATH=" + platform::dirName(sandbox.link("git")) + ":" + platform::dirName(realGitPath()) + ":/usr/bin:/bin",
        "GIT_AUTHOR_NAME=A U Thor", "GIT_AUTHOR_EMAIL=author@example.com", "GIT_COMMITTER_NAME=C O Mitter",
        "GIT_COMMITTER_EMAIL=committer@example.com", "GIT_AUTHOR_DATE=2024-01-01T00:00:00Z",
        "GIT_COMMITTER_DATE=2024-01-01T00:00:00Z", "GIT_CEILING_DIRECTORIES=" + sandbox.root()};
    switch (GetParam().home) {
      case Home::Unset:
        break;
      case Home::Missing:
        env.push_back("HOME=/nonexistent");
        break;
      case Home::WithoutConfiguration:
        env.push_back("HOME=" + sandbox.home());
        break;
    }
    return env;
  }

  ProcessResult viaTool(const Args& args, const std::string& below = "") const {
    return runProgram(sandbox.link("git"), args, environment(), sandbox.path("tool" + below));
  }
  ProcessResult viaGit(const Args& args, const std::string& below = "") const {
    return runProgram(realGitPath(), args, environment(), sandbox.path("git" + below));
  }

  QelSandbox sandbox;
  std::string source;
};

TEST_P(BareEnvironment, EveryCommandLineIsGits) {
  const struct {
    Args args;
    std::string below;
  } lines[] = {
      {{"--version"}, ""},
      {{"version"}, ""},
      {{"status"}, "/repo"},
      {{"commit", "-m", "from a program"}, "/repo"},
      {{"log", "--format=%H %s"}, "/repo"},
      {{"clone", "file://" + source, "copy"}, ""},
      {{"pull", "--no-rebase"}, "/copy"},
      // The parser of the tool would refuse these; without a configuration they never meet it.
      {{"help", "-a", "--no-verbose"}, ""},
      {{"nosuchcommand"}, ""},
      {{}, ""},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line.args));
    ProcessResult real = viaGit(line.args, line.below);
    expectSameAsGit(viaTool(line.args, line.below), real);
  }
}

TEST_P(BareEnvironment, TheCredentialHelperAnswersNothing) {
  for (const char* action : {"get", "store", "erase"}) {
    SCOPED_TRACE(action);
    ProcessResult answer = runProgram(sandbox.link("git-credential-qel"), {action}, environment(), sandbox.root(),
                                      "protocol=https\nhost=corvan.example.com\n\n");
    EXPECT_EQ(answer.status, 0) << answer;
    EXPECT_THAT(answer.out, IsEmpty());
    EXPECT_THAT(answer.err, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Home, BareEnvironment, ::testing::ValuesIn(kHomes),
                         [](const auto& info) {
                           std::string name;
                           for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Without a home folder there is no user's bin folder either: the folder holding git is not
// passed over because the working folder happens to hold a "bin" of the same name.
TEST(NoHome, GitIsFoundFromAnyWorkingFolder) {
  QelSandbox sandbox;
  const std::string gitFolder = platform::dirName(realGitPath());
  const std::vector<std::string> env = {"LC_ALL=C", "PATH=" + platform::dirName(sandbox.link("git")) + ":" + gitFolder};
  const std::string above = platform::dirName(gitFolder);
  expectSameAsGit(runProgram(sandbox.link("git"), {"--version"}, env, above),
                  runProgram(realGitPath(), {"--version"}, env, above));
}

TEST(NoHome, WithoutAnyGitTheStandInSaysSo) {
  QelSandbox sandbox;
  const std::vector<std::string> env = {"LC_ALL=C", "PATH=" + platform::dirName(sandbox.link("git"))};
  ProcessResult result = runProgram(sandbox.link("git"), {"status"}, env, sandbox.root());
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("git not found on the search path"));
}

// The tool's own name has no git's answer to give: it names the installer.
TEST(NoConfiguration, TheToolAsksForTheInstaller) {
  QelSandbox sandbox;
  sandbox.removeConfig();
  ProcessResult result = sandbox.run("qel", {"status"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("config file not found, run qel-installer command"));
  EXPECT_THAT(result.out, IsEmpty());
}

// A configuration the user wrote and the tool cannot apply is never taken for none: the
// user must know that their policy is not applied.
TEST(BrokenConfiguration, StopsTheStandInWithItsError) {
  QelSandbox sandbox;
  std::string repo = sandbox.makeRepo("repo");
  const struct {
    const char* name;
    std::string make;  // "folder" for a folder in the file's place, else the text
    std::string error;
  } cases[] = {
      {"malformed", "git: [unclosed\n", "unmarshal config file failed"},
      {"a folder in its place", "folder", sandbox.configPath()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.removeConfig();
    (void)platform::removeAll(sandbox.configPath());
    if (c.make == "folder") {
      ASSERT_TRUE(platform::makeDirs(sandbox.configPath()));
    } else {
      sandbox.writeConfig(c.make);
    }
    for (const char* name : {"git", "qel"}) {
      SCOPED_TRACE(name);
      ProcessResult result = sandbox.run(name, {"status"}, {.workdir = repo});
      EXPECT_EQ(result.status, 1) << result;
      EXPECT_THAT(result.err, HasSubstr(c.error)) << result;
      EXPECT_THAT(result.out, Not(HasSubstr("On branch"))) << result;
    }
  }
}

// A configuration written by hand may leave out git.path: git is then the one on the search
// path, and the file stays as written.
TEST(HandWrittenConfiguration, WithoutGitPathGitIsFoundOnTheSearchPath) {
  QelSandbox sandbox;
  std::string repo = sandbox.makeRepo("repo");
  const std::string written = "remotes: []\nupdate:\n    disabled: true\n";
  sandbox.writeConfig(written);
  const std::vector<std::string> path = {"PATH=" + platform::dirName(sandbox.link("git")) + ":" +
                                         platform::dirName(realGitPath()) + ":/usr/bin:/bin"};
  for (const Args& args : {Args{"status"}, Args{"log", "--oneline"}, Args{"commit", "--allow-empty", "-m", "x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult real = sandbox.runGit(args, {.workdir = repo, .env = path});
    ASSERT_EQ(real.status, 0) << real;
    // The same commit again (same parent, tree and dates) gives the same answer.
    if (args.front() == "commit") sandbox.git(repo, {"reset", "-q", "--soft", "HEAD~1"});
    expectSameAsGit(sandbox.run("git", args, {.workdir = repo, .env = path}), real);
  }
  EXPECT_EQ(platform::readFile(sandbox.configPath()).value_or(""), written);

  const std::vector<std::string> noGit = {"PATH=" + platform::dirName(sandbox.link("git"))};
  ProcessResult lost = sandbox.run("git", {"status"}, {.workdir = repo, .env = noGit});
  EXPECT_EQ(lost.status, 1) << lost;
  EXPECT_THAT(lost.err, HasSubstr("git.path is not set in " + sandbox.configPath()));
  EXPECT_THAT(lost.err, HasSubstr("Set git.path in " + sandbox.configPath() + " to the full path of the real git"));
}

}  // namespace
}  // namespace qel::testing
