// Help for every command of the four personalities: its description, usage and flags;
// asking a guarded command for help checks nothing, sends nothing and changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// One row of the table: what to run and what its help must print. The description is matched as a
// substring, so a row may hold just a telling part of it, such as "zsh" or "SHA-256". The usage is
// stricter: it keeps its two leading spaces and its line break, so extra words at the end of the
// line fail the row.
struct HelpCase {
  std::string name;               // start name
  std::vector<std::string> args;  // the command's words, then the help option
  std::string description;
  std::string usage;              // the command's usage line
  // False is a check too: such a row fails if a "Flags:" section does appear, as it would if clone
  // or push were parsed like the other commands.
  bool flags;                     // a parsed command lists its flags
};

// All rows share one sandbox and nothing is reset between them, so the look at home/bin after the
// loop answers for the whole table, "qel-installer install" included.
TEST(CommandHelp, EveryCommandShowsItsDescriptionUsageAndFlags) {
  QelSandbox sandbox;
  // Keeps the release server on the loopback address, so a row that did more than print its help
  // would not go out to the network for it.
  sandbox.setEnv("QEL_RELEASE_SERVER", "https://127.0.0.1:1");
  // The rows ask in different ways: --help after the command, the short -h for commit, and the
  // help command before the name for update.
  const std::vector<HelpCase> cases = {
      {"qel", {"--help"}, "A tool that interacts with Git with proxy support", "  qel\n  qel [command]\n", false},
      {"qel", {"login", "--help"}, "log in to a corvan server", "  qel login [flags]\n", true},
      {"qel", {"clone", "--help"}, "Fetch changes to the repository: clone it into a new folder", "  qel clone [git clone arguments]\n", false},
      {"qel", {"commit", "-h"}, "Record changes to the repository", "  qel commit [git commit arguments]\n", false},
      {"qel", {"push", "--help"}, "Push changes to remote repository", "  qel push [git push arguments]\n", false},
      {"qel", {"pull", "--help"}, "Fetch changes to the repository: pull them into the current branch", "  qel pull [git pull arguments]\n", false},
      {"qel", {"plugin", "--help"}, "manage plugins", "  qel plugin [command]\n", true},
      {"qel", {"plugin", "install", "--help"}, "install plugin", "  qel plugin install URL.git [flags]\n", true},
      {"qel", {"plugin", "enable", "--help"}, "enable plugin", "  qel plugin enable PLUGIN_NAME... [flags]\n", true},
      {"qel", {"plugin", "disable", "--help"}, "disable plugin", "  qel plugin disable PLUGIN_NAME... [flags]\n", true},
      {"qel", {"plugin", "list", "--help"}, "list plugins", "  qel plugin list [flags]\n", true},
      {"qel", {"plugin", "update", "--help"}, "update plugin", "  qel plugin update [PLUGIN_NAME...] [flags]\n", true},
      {"qel", {"plugin", "config", "--help"}, "manage plugin settings", "  qel plugin config [command]\n", true},
      {"qel",
       {"plugin", "config", "set", "--help"},
       "set plugin settings",
       "  qel plugin config set PLUGIN_NAME KEY=VALUE... [flags]\n",
       true},
      {"qel",
       {"plugin", "config", "list", "--help"},
       "list plugin settings",
       "  qel plugin config list PLUGIN_NAME [flags]\n",
       true},
      {"qel", {"help", "update"}, "SHA-256", "  qel update\n", false},
      {"qel", {"version", "--help"}, "Print the qel and origin git version info", "  qel version [flags]\n", true},
      {"qel", {"check", "--help"}, "Show what a commit or push would meet", "  qel check [flags]\n", true},
      {"qel", {"completion", "--help"}, "autocompletion script", "  qel completion [command]\n", true},
      {"qel", {"completion", "zsh", "--help"}, "zsh", "  qel completion zsh [flags]\n", true},
      {"git-credential-qel", {"--help"}, "qel credential helper", "  git-credential-qel [command]\n", true},
      {"git-credential-qel", {"get", "--help"}, "get credential", "  git-credential-qel get [flags]\n", true},
      {"git-credential-qel", {"store", "--help"}, "store credential", "  git-credential-qel store [flags]\n", true},
      {"git-credential-qel", {"erase", "--help"}, "erase credential", "  git-credential-qel erase [flags]\n", true},
      {"qel-installer", {"install", "--help"}, "Install binary file", "  qel-installer install [flags]\n", true},
      {"qel-installer",
       {"version", "--help"},
       "Print the qel-installer build info",
       "  qel-installer version [flags]\n",
       true},
  };
  for (const auto& c : cases) {
    ProcessResult result = sandbox.run(c.name, c.args);
    // The checks below sit on the same lines for every row, so each failure has to name the
    // command line it belongs to.
    const std::string where = c.name + " " + ::testing::PrintToString(c.args);
    // A wrong status ends the whole test here, and later rows do not run; the checks after it only
    // record a failure and go on.
    ASSERT_EQ(result.status, 0) << where << "\n" << result;
    EXPECT_THAT(result.out, HasSubstr(c.description)) << where;
    // Joining the heading to the row ties the usage to the place right under it. For commit the
    // text looked for is "Usage:\n  qel commit [git commit arguments]\n".
    EXPECT_THAT(result.out, HasSubstr("Usage:\n" + c.usage)) << where << "\n" << result.out;
    EXPECT_EQ(result.out.find("Flags:\n") != std::string::npos, c.flags) << where << "\n" << result.out;
  }
  // Asking for help installs nothing.
  EXPECT_FALSE(platform::exists(sandbox.path("home/bin")));
}

TEST(CommandHelp, GuardedCommandsSayTheirArgumentsAreGits) {
  QelSandbox sandbox;
  // No repository is set up in this test, so the help has to come without one.
  ProcessResult result = sandbox.run("qel", {"help", "push"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.out, HasSubstr("reaches git push unchanged: git push -h lists them."));
}

// A lone help option never goes through a flow: under the git name the real git answers
// it (with its usage and status 129), even where the flow would refuse the identity.
TEST(CommandHelp, HelpChecksNothingAndChangesNothing) {
  FlowSandbox f;
  // With a total of 0, a single counted line of growth would be refused, so a limit check could
  // not pass unnoticed.
  f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 0}});
  f.realGit({"config", "user.name", "mallory"});
  // Drops what the setup sent, so that the empty list expected at the end speaks for the four help
  // runs alone.
  f.server.clearRequests();
  for (const char* command : {"commit", "push", "pull", "clone"}) {
    ProcessResult result = f.git({command, "-h"});
    EXPECT_EQ(result.status, 129) << command << "\n" << result;
    // The two streams are joined because the test does not care which of them git prints its usage
    // to.
    EXPECT_THAT(result.out + result.err, HasSubstr(std::string("usage: git ") + command)) << command;
    // The identity refusal starts with "account name does not match", so this word would show that
    // the identity had been checked.
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("account"))) << command;
  }
  EXPECT_THAT(f.server.requests(), IsEmpty());
  // One recorded call with exactly these words shows that the line was handed on as typed and that
  // no other git commit ran beside it.
  EXPECT_EQ(f.gitCalls("commit"), (std::vector<std::vector<std::string>>{{"commit", "-h"}}));
}

}  // namespace
}  // namespace qel::testing
