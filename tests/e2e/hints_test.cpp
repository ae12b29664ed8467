// The line a refusal adds to say what to do: refused credentials name the server and the
// login that updates them, an unknown repository is named with its server, an unreachable
// server is named with the reason in words; and the words qel and git suggest for a
// mistyped command, and what qel --help says about every other command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture for the tests that need a live server. Each test gets its own sandbox and server, and a
// test calls configure() before running git whenever the password or port matters, because the
// saved entry decides which refusal it meets.
class Hints : public ::testing::Test {
 protected:
  // The configured server at the port, signed in as alice with the password.
  void configure(const std::string& port, const std::string& password) const {
    // The port goes in as quoted text, while the password is pasted in unquoted, so it has to be a
    // plain YAML word such as tok-wrong. Protocol and API version are fixed, which is why server()
    // can always build an http address.
    f.sandbox.writeConfig(configYaml(f.recorder.path(), "    - host: " + f.server.host() + "\n      port: \"" + port +
                                                            "\"\n      protocol: http\n      username: alice\n"
                                                            "      password: " +
                                                            password + "\n      api_version: v1\n"));
  }
  // Scheme, host and port in the form the hints print, used both in the expected texts and as the
  // --host argument of the login.
  std::string server(const std::string& port) const { return "http://" + f.server.host() + ":" + port; }

  FlowSandbox f;
};

// Each case spoils one thing, the password, the repository or the port, and leaves the other two
// valid, so the report and hint can only come from that fault. The commit is refused every time,
// so the cases can share one work tree.
TEST_F(Hints, EachRefusalKeepsItsReportAndAddsOneLineOnStandardError) {
  // The temporary server is destroyed at the end of the inner block, before any case runs. What
  // remains is a port number that was just in use and no longer has a listener, so connecting to
  // it is refused.
  std::string closedPort;
  {
    CorvanServer gone;
    closedPort = gone.portText();
  }
  struct Case {
    std::string name;
    std::string port;
    std::string password;
    std::string origin;  // empty: the served repository
    std::string report;  // the fatal line's text, unchanged by the hint
    std::string hint;
  };
  const std::string port = f.server.portText();
  const std::vector<Case> cases = {
      {"refused credentials", port, "tok-wrong", "", "access denied",
       "hint: the server " + server(port) + " refused the saved credentials; `qel login --host " + server(port) +
           "` updates the password\n"},
      {"unknown repository", port, "tok-alice", f.server.repoUrl("space/none"), "code: 404: unexpect status code",
       "hint: the server " + server(port) + " knows no repository \"space/none\" (or this account cannot see it); "
       "check the remote's URL\n"},
      {"unreachable server", closedPort, "tok-alice", "", "connect",
       "hint: the server " + server(closedPort) +
           " cannot be reached: the connection was refused (nothing answers on that port)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configure(c.port, c.password);
    const std::string origin = c.origin.empty() ? f.server.repoUrl("space/demo") : c.origin;
    std::string url = origin;
    // The remote has to name the same port as the configuration. With the server on 40001 and the
    // closed port 40002, the first "40001" in the URL becomes "40002" and the repository path
    // stays as it was.
    if (c.port != port) url.replace(url.find(port), port.size(), c.port);
    f.realGit({"remote", "set-url", "origin", url});
    // commit -a needs a modified file to have something to record. The case name makes the text
    // differ from the previous case, whose change is still uncommitted.
    f.sandbox.writeFile("work/README.md", "changed for " + c.name + "\n");
    const std::string before = f.head();
    ProcessResult result = f.git({"commit", "-q", "-a", "-m", "refused"});
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" FATA ")) << result;
    EXPECT_THAT(result.err, HasSubstr(c.report)) << result;
    EXPECT_THAT(result.out, Not(HasSubstr("hint:"))) << result;
    // One hint, after the report.
    const size_t at = result.err.find("hint: ");
    // Must stop the test here: substr(at) below would throw if no hint was found.
    ASSERT_NE(at, std::string::npos) << result;
    EXPECT_EQ(at, result.err.rfind("hint: ")) << result;
    EXPECT_LT(result.err.find(" FATA "), at) << result;
    // Compares everything from the hint to the end of standard error, so trailing output would
    // fail as well.
    EXPECT_EQ(result.err.substr(at), c.hint) << result;
    EXPECT_EQ(f.head(), before) << "nothing was committed";
  }
}

TEST_F(Hints, GitRefusedItsCredentialsKeepsGitsWordsAndStatusAndAddsTheLogin) {
  const std::string port = f.server.portText();
  configure(port, "tok-wrong");
  // git fetch ends with 128, git pull after it with 1: the status stays git's.
  ProcessResult refused = f.git({"pull"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr("fatal: Authentication failed")) << refused;
  const std::string hint = "hint: the server " + server(port) + " refused the saved credentials; `qel login --host " +
                           server(port) + "` updates the password\n";
  // Compares only the tail, so git's own words may come first. The min keeps the unsigned
  // subtraction from wrapping: with 50 bytes of output and a 120-byte hint the start is 0, and the
  // comparison fails with a readable message instead of substr throwing.
  EXPECT_EQ(refused.err.substr(refused.err.size() - std::min(refused.err.size(), hint.size())), hint) << refused;
  EXPECT_THAT(refused.out, Not(HasSubstr("hint:")));

  // A failure of git's that the credentials did not cause gets no hint.
  configure(port, "tok-alice");
  ProcessResult missing = f.git({"pull", "origin", "no-such-branch"});
  EXPECT_NE(missing.status, 0) << missing;
  // Looks for the longer phrase because git prints "hint:" lines of its own, which would be no
  // fault here.
  EXPECT_THAT(missing.err, Not(HasSubstr("hint: the server"))) << missing;
}

// The password comes from the command line and not from the configuration, so the advice has to be
// to check what was typed. The last check makes sure the wording for saved credentials is not
// printed too.
TEST_F(Hints, ALoginRefusedByTheServerSaysSoOnceWithItsOwnHint) {
  const std::string port = f.server.portText();
  ProcessResult result = f.sandbox.run(
      "qel", {"login", "--host", server(port), "-u", "alice", "-p", "tok-wrong", "--api-version", "v1"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(" FATA input config is invalid: access denied\n")) << result;
  EXPECT_THAT(result.err, HasSubstr("hint: the server " + server(port) +
                                    " refused this username and password; check them and log in again\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("saved credentials")));
}

TEST(MistypedCommands, QelSuggestsItsOwnCommandsBesideGitsAndGitIsLeftToItself) {
  QelSandbox sandbox;
  sandbox.setEnv("QEL_RELEASE_SERVER", "https://127.0.0.1:1");
  struct Case {
    std::string name;  // the start name
    std::string word;
    std::string advice;  // empty: none of qel's
  };
  // The same slip, "comit" or "plugn", appears under both start names to show that the name
  // decides whether qel adds advice. "zzzzzz" resembles no command, so even qel stays silent.
  const std::vector<Case> cases = {
      {"qel", "plugn", "qel: 'plugn' is not a qel command. The most similar qel command is\n\tplugin\n"},
      {"qel", "lgoin", "qel: 'lgoin' is not a qel command. The most similar qel command is\n\tlogin\n"},
      {"qel", "comit", "qel: 'comit' is not a qel command. The most similar qel command is\n\tcommit\n"},
      {"qel", "zzzzzz", ""},
      {"git", "plugn", ""},
      {"git", "comit", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.word);
    ProcessResult result = sandbox.run(c.name, {c.word});
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_EQ(result.out, "") << result;
    // git's own words come as git prints them.
    EXPECT_THAT(result.err, HasSubstr("git: '" + c.word + "' is not a git command.")) << result;
    // Every advice text contains "qel command", so the absence of that phrase rules out a
    // suggestion of any command.
    if (c.advice.empty()) {
      EXPECT_THAT(result.err, Not(HasSubstr("qel command"))) << result;
    } else {
      EXPECT_THAT(result.err, HasSubstr(c.advice)) << result;
    }
  }
  // A command git knows is never taken for a slip of qel's, however close.
  sandbox.git(sandbox.root(), {"config", "--global", "alias.logn", "log"});
  // "logn" is one letter short of login, yet the alias makes it a command git knows. Only the
  // missing advice is checked, not whether the log itself succeeds.
  ProcessResult alias = sandbox.run("qel", {"logn", "-1"});
  EXPECT_THAT(alias.err, Not(HasSubstr("qel command"))) << alias;
}

TEST(ToolHelp, SaysWhereOtherCommandLinesGoAndWhatEachGuardedCommandChecks) {
  QelSandbox sandbox;
  sandbox.setEnv("QEL_RELEASE_SERVER", "https://127.0.0.1:1");
  ProcessResult help = sandbox.run("qel", {"--help"});
  ASSERT_EQ(help.status, 0) << help;
  EXPECT_THAT(help.out, HasSubstr("Every other command line goes to git unchanged"));

  struct Case {
    std::string command;
    // Looked for in the whole help output, whereas the phrases in never are barred only from the
    // description before the usage block.
    std::vector<std::string> mentions;
    std::vector<std::string> never;
  };
  const std::vector<Case> cases = {
      {"clone", {"clone it into a new folder", "the clone runs with that server's saved"}, {"line limit", "hook"}},
      {"pull", {"pull them into the current branch", "--no-rebase"}, {"line limit", "clone", "hook"}},
      {"push", {"push line limit", "pre-push hooks", "review ref"}, {"clone", "commit line limit"}},
      {"commit", {"commit line limit", "pre-commit hooks", "identity"}, {"clone", "push line limit"}},
  };
  std::vector<std::string> firstLines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ProcessResult result = sandbox.run("qel", {c.command, "--help"});
    ASSERT_EQ(result.status, 0) << result;
    for (const auto& text : c.mentions) EXPECT_THAT(result.out, HasSubstr(text));
    // Cuts off the usage and option text, where a barred word may rightly appear. Without a
    // "Usage:" the find gives npos and the whole output is searched, which only makes the check
    // stricter.
    const std::string about = result.out.substr(0, result.out.find("Usage:"));
    for (const auto& text : c.never) EXPECT_THAT(about, Not(HasSubstr(text)));
    const std::string first = result.out.substr(0, result.out.find('\n'));
    // Counts equal first lines among the earlier commands, so it has to run before push_back or
    // each line would match itself. After the last case all the first lines are known to differ.
    EXPECT_EQ(std::count(firstLines.begin(), firstLines.end(), first), 0) << first;
    firstLines.push_back(first);
  }
}

}  // namespace
}  // namespace qel::testing
