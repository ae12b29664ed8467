// The executable as its users meet it: the start name choosing the personality, the fatal
// lines of the entry, the tool's own help, errors reaching the entry, the missing
// configuration and the version display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "meta/build_info.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Before the logger is set up a line carries the long stamp; afterwards the short one.
const std::regex kLongStamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
const std::regex kShortStamp(R"(^(1[0-2]|[1-9]):[0-5]\d(AM|PM) )");

// The text after the stamp, or a marker that makes the comparison fail visibly.
std::string afterStamp(const std::string& text, const std::regex& stamp) {
  std::smatch match;
  if (!std::regex_search(text, match, stamp)) return "<no stamp in: " + text + ">";
  return match.suffix().str();
}

std::string binaryRealPath() { return std::filesystem::canonical(QEL_BINARY).string(); }

enum class Personality { Tool, Git, Installer, Credential, Unknown };

struct StartName {
  std::string name;
  Personality personality;
  std::string normalised;  // for Unknown: the name the fatal line shows
};

const std::vector<StartName>& startNames() {
  static const std::vector<StartName> names = {
      {"qel", Personality::Tool, ""},
      {"qel.exe", Personality::Tool, ""},
      {"git", Personality::Git, ""},
      {"git.exe", Personality::Git, ""},
      {"qel-installer", Personality::Installer, ""},
      {"qel-installer.exe", Personality::Installer, ""},
      // An installer handed out under a name of its own, or saved again by a browser.
      {"qel-installer-alice", Personality::Installer, ""},
      {"qel-installer-alice.exe", Personality::Installer, ""},
      {"qel-installer (1)", Personality::Installer, ""},
      {"qel-installer (1).exe", Personality::Installer, ""},
      {"git-credential-qel", Personality::Credential, ""},
      {"git-credential-qel.exe", Personality::Credential, ""},
      // Letter case counts, and only one lower-case ".exe" is taken off.
      {"QEL.EXE", Personality::Unknown, "QEL.EXE"},
      {"qel.EXE", Personality::Unknown, "qel.EXE"},
      {"Qel", Personality::Unknown, "Qel"},
      {"qel.exe.exe", Personality::Unknown, "qel.exe"},
      {"qel-1.exe", Personality::Unknown, "qel-1"},
      {"qel-1", Personality::Unknown, "qel-1"},
      {"gitk", Personality::Unknown, "gitk"},
      {".exe", Personality::Unknown, ""},
  };
  return names;
}

// "help" is understood by every personality and tells them apart without changing
// anything: the tool, the installer and the credential helper print their own help, the
// git personality hands it to the real git.
void expectPersonality(const QelSandbox& sandbox, const StartName& start, const ProcessResult& result) {
  switch (start.personality) {
    case Personality::Tool:
      EXPECT_EQ(result.status, 0) << result;
      EXPECT_THAT(result.out, StartsWith("A tool that interacts with Git with proxy support\n"));
      EXPECT_THAT(result.out, HasSubstr("login"));
      break;
    case Personality::Git: {
      ProcessResult real = sandbox.runGit({"help"});
      EXPECT_EQ(result.status, 0) << result;
      EXPECT_EQ(result.out, real.out);
      EXPECT_EQ(result.err, real.err);
      break;
    }
    case Personality::Installer:
      EXPECT_EQ(result.status, 0) << result;
      EXPECT_THAT(result.out, StartsWith("Initialize or update the qel command in $HOME/bin\n"));
      break;
    case Personality::Credential:
      EXPECT_EQ(result.status, 0) << result;
      EXPECT_THAT(result.out, StartsWith("qel credential helper\n"));
      break;
    case Personality::Unknown:
      EXPECT_EQ(result.status, 1) << result;
      EXPECT_THAT(result.out, IsEmpty());
      EXPECT_EQ(afterStamp(result.err, kLongStamp),
                "FATA unknown command: " + start.normalised + ", " + binaryRealPath() +
                    "\nqel answers to the start names qel, git, git-credential-qel and qel-installer*\n");
      break;
  }
}

TEST(Personality, StartedThroughALinkOfThatNameByItsFullPath) {
  QelSandbox sandbox;
  for (const auto& start : startNames()) {
    SCOPED_TRACE(start.name);
    expectPersonality(sandbox, start, sandbox.run(start.name, {"help"}));
  }
}

// The start name decides, not the name of the link nor the file it points to.
TEST(Personality, StartNameCountsNotTheLinkOrItsTarget) {
  QelSandbox sandbox;
  for (const auto& start : startNames()) {
    SCOPED_TRACE(start.name);
    expectPersonality(sandbox, start, sandbox.run("some-link", {"help"}, {.argv0 = start.name}));
  }
  StartName inFolder{"tools/bin/git.exe", Personality::Git, ""};
  expectPersonality(sandbox, inFolder, sandbox.run("some-link", {"help"}, {.argv0 = inFolder.name}));
}

struct MissingConfigCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
};

// Without a configuration the tool's own name asks for the installer; git's stand-in has
// no server to guard and is git, and the credential helper knows nothing (answers nothing).
TEST(MissingConfiguration, StopsTheToolItselfButNotGitOrTheHelper) {
  QelSandbox sandbox;
  sandbox.removeConfig();
  const std::vector<MissingConfigCase> cases = {
      {"qel", {}, ""},
      {"qel", {"status"}, ""},
      {"qel", {"-h"}, ""},
      {"qel", {"login"}, ""},
      {"qel", {"version"}, ""},
      {"qel", {"help"}, ""},
      {"qel", {"completion", "bash"}, ""},
      {"git", {}, ""},
      {"git", {"status"}, ""},
      {"git", {"commit", "-m", "x"}, ""},
      {"git", {"help", "-a", "--no-verbose"}, ""},
      {"git-credential-qel", {"get"}, "protocol=https\nhost=example.com\n\n"},
      {"git-credential-qel", {"store"}, "protocol=https\nhost=example.com\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + ::testing::PrintToString(c.args));
    ProcessResult result = sandbox.run(c.name, c.args, {.input = c.input});
    if (c.name == "git") {
      expectSameAsGit(result, sandbox.runGit(c.args));
      continue;
    }
    if (c.name == "git-credential-qel") {
      EXPECT_EQ(result.status, 0) << result;
      EXPECT_THAT(result.out + result.err, IsEmpty());
      continue;
    }
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.out, IsEmpty());
    EXPECT_EQ(afterStamp(result.err, kShortStamp), "FATA config file not found, run qel-installer command\n");
  }

  ProcessResult installer = sandbox.run("qel-installer", {"version"});
  EXPECT_THAT(installer.err, Not(HasSubstr("config file not found"))) << installer;
  EXPECT_THAT(installer.out, Not(HasSubstr("config file not found"))) << installer;
}

using ToolHelp = RecordingGitTest;

TEST_F(ToolHelp, ShownForNoArgumentsOrAnyHelpOptionAndNoGitRuns) {
  ProcessResult reference = sandbox_.run("qel", {});
  ASSERT_EQ(reference.status, 0) << reference;
  EXPECT_THAT(reference.err, IsEmpty());

  // The description, then every sub-command with its description, in order.
  const std::string& help = reference.out;
  EXPECT_THAT(help, StartsWith("A tool that interacts with Git with proxy support\n"));
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"login", ""},
      {"clone", "Fetch changes to the repository: clone it into a new folder"},
      {"push", "Push changes to remote repository"},
      {"commit", "Record changes to the repository"},
      {"pull", "Fetch changes to the repository: pull them into the current branch"},
      {"plugin", ""},
      {"update", "update qel"},
      {"version", "Print the qel and origin git version info"},
  };
  size_t previous = 0;
  for (const auto& [name, description] : commands) {
    std::smatch match;
    std::regex line("\n  " + name + " +" + description);
    ASSERT_TRUE(std::regex_search(help.begin() + static_cast<std::ptrdiff_t>(previous), help.end(), match, line))
        << name << " missing or out of order in:\n" << help;
    previous += static_cast<size_t>(match.position(0) + match.length(0));
  }

  const std::vector<std::vector<std::string>> asking = {
      {"-h"}, {"--help"}, {"status", "-h"}, {"log", "--help"}, {"log", "--oneline", "-h"}, {"-c", "a=b", "log", "--help"},
  };
  for (const auto& args : asking) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult result = sandbox_.run("qel", args);
    EXPECT_EQ(result.status, 0) << result;
    EXPECT_EQ(result.out, help);
    EXPECT_THAT(result.err, IsEmpty());
  }
  EXPECT_THAT(git_.calls(), IsEmpty());
}

// An error that reaches the entry: "Error:" and the message with the usage text on
// standard error, the message alone on standard output, status 1.
void expectEntryError(const ProcessResult& result, const std::string& message, const std::string& stdoutBefore = {}) {
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_EQ(result.out, stdoutBefore + message + "\n");
  EXPECT_THAT(result.err, StartsWith("Error: " + message + "\nUsage:\n"));
}

using EntryErrors = RecordingGitTest;

TEST_F(EntryErrors, UnknownFlagOfAParsedCommand) {
  expectEntryError(sandbox_.run("qel", {"version", "--bogus"}), "unknown flag: --bogus");
  EXPECT_THAT(sandbox_.run("qel", {"version", "--bogus"}).err, HasSubstr("qel version"));
  EXPECT_THAT(git_.calls(), IsEmpty());
}

TEST_F(EntryErrors, HandlerErrorIsShownTwice) {
  // The version handler returns git's failure as its own error.
  FakeGit failing(sandbox_, "failing-git", R"(test "$1" = version && exit 3; exit 0)");
  sandbox_.writeConfig(configYaml(failing.path()));
  ProcessResult result = sandbox_.run("qel", {"version"});
  const std::string rule = "------------------\n";
  size_t ruleAt = result.out.find(rule);
  ASSERT_NE(ruleAt, std::string::npos) << result;
  std::string display = result.out.substr(0, ruleAt + rule.size());
  EXPECT_THAT(display, StartsWith("Qel info:\n"));
  expectEntryError(result, "exit status 3", display);
  EXPECT_EQ(failing.callsOf("version").size(), 1u);
}

// A configuration that cannot be read is one line on standard error naming the file, the
// line and column and the mend, under every name; standard output stays git's (an editor
// reading `git rev-parse HEAD` sees nothing of the tool's), and no usage block is shown.
TEST_F(EntryErrors, MalformedConfigurationIsOneLineOnStandardError) {
  const std::string file = sandbox_.configPath();
  const struct {
    std::string text;
    std::string reader;  // the reader's words, after "unmarshal config file failed: "
  } cases[] = {
      {"git: [unclosed\n", "line 2, column 1: did not find expected ',' or ']' while parsing a flow sequence"},
      {"remotes:\n    - host: a\n      port: [1]\n", "line 3, column 13: key \"port\": cannot unmarshal a list into a text"},
  };
  const std::vector<std::vector<std::string>> lines = {{"status"}, {"rev-parse", "HEAD"}, {"commit", "-m", "x"}};
  for (const auto& c : cases) {
    sandbox_.writeConfig(c.text);
    for (const char* name : {"qel", "git"}) {
      for (const auto& args : lines) {
        SCOPED_TRACE(std::string(name) + " " + ::testing::PrintToString(args) + " " + c.text);
        ProcessResult result = sandbox_.run(name, args);
        EXPECT_EQ(result.status, 1) << result;
        EXPECT_EQ(result.out, "") << result;
        EXPECT_THAT(result.err, HasSubstr(" FATA unmarshal config file failed: " + c.reader + "; edit that line of " +
                                          file + ", or move the file aside and run `qel login` to write a new one\n"));
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_THAT(git_.calls(), IsEmpty());
      }
    }
  }
}

// The build time and commit change with every configure of the build, so they are checked
// for their form (an RFC 3339 time with offset, an abbreviated commit id or nothing) and
// replaced by "*".
std::string withBuildStampsMasked(const std::string& display) {
  static const std::regex buildTime(R"(\n  BuildTime: \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})\n)");
  static const std::regex gitCommit(R"(\n  GitCommit: [0-9a-f]*\n)");
  std::string masked = std::regex_replace(display, buildTime, "\n  BuildTime: *\n");
  return std::regex_replace(masked, gitCommit, "\n  GitCommit: *\n");
}

// Every line of the version display, then git's own version line.
std::string expectedDisplay(const std::vector<std::string>& apiLines) {
  std::string text = "Qel info:\n";
  text += std::string("  Release: ") + meta::Release + "\n";
  text += "  BuildTime: *\n  GitCommit: *\n";
  text += std::string("  Platform: ") + meta::Platform + "\n";
  for (const auto& line : apiLines) text += line + "\n";
  return text + "------------------\n";
}

TEST(Version, BuildInformationThenGitsVersionLine) {
  QelSandbox sandbox;
  std::string gitLine = sandbox.runGit({"version"}).out;
  ASSERT_THAT(gitLine, StartsWith("git version "));
  ProcessResult result = sandbox.run("qel", {"version"});
  EXPECT_EQ(result.status, 0) << result;
  EXPECT_EQ(withBuildStampsMasked(result.out), expectedDisplay({}) + gitLine);
  EXPECT_THAT(result.err, IsEmpty());
  // Under git's name the block is for a terminal only; a program reads git's line alone.
  ProcessResult read = sandbox.run("git", {"version"});
  EXPECT_EQ(read.status, 0) << read;
  EXPECT_EQ(read.out, gitLine);
  EXPECT_THAT(read.err, IsEmpty());
}

TEST(Version, ConfiguredServersInFileOrderWithoutTheirPasswords) {
  QelSandbox sandbox;
  sandbox.writeConfig(configYaml(realGitPath(),
                                 "    - host: corvan.example.com\n"
                                 "      port: \"\"\n"
                                 "      protocol: https\n"
                                 "      username: alice\n"
                                 "      password: s3cret-one\n"
                                 "      api_version: v2\n"
                                 "    - host: plain.example.net\n"
                                 "      port: \"8080\"\n"
                                 "      protocol: http\n"
                                 "      username: bob\n"
                                 "      password: s3cret-two\n"
                                 "      api_version: \"\"\n"));
  std::string gitLine = sandbox.runGit({"version"}).out;
  const std::string expected = expectedDisplay({
                                   "  APIs:",
                                   "    - host: corvan.example.com:443",
                                   "      version: v2",
                                   "      api_base: corvan.example.com:443/api/v2",
                                   "    - host: plain.example.net:8080",
                                   "      version: v1",
                                   "      api_base: plain.example.net:8080/api/v1",
                               }) +
                               gitLine;
  ProcessResult result = sandbox.run("qel", {"version"});
  EXPECT_EQ(result.status, 0) << result;
  EXPECT_EQ(withBuildStampsMasked(result.out), expected);
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("s3cret")));
}

}  // namespace
}  // namespace qel::testing
