// qel.exe under its Windows start names: the name a copy of it is started under chooses
// the personality; a name that is not one of them, in any other letter case too, is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/windows_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct StartName {
  std::string name;
  std::string helpStart;  // what "help" prints first; empty for the refused names
  std::string refusedAs;  // the normalised name the refusal shows
};

TEST(StartName, ChoosesThePersonalityAndRefusesUnknownNames) {
  const std::vector<StartName> names = {
      {"qel.exe", "A tool that interacts with Git with proxy support\n", ""},
      {"qel-installer.exe", "Initialize or update the qel command in ", ""},
      // Handed out under an administrator's name, or saved again by a browser.
      {"qel-installer-alice.exe", "Initialize or update the qel command in ", ""},
      {"qel-installer (1).exe", "Initialize or update the qel command in ", ""},
      {"git-credential-qel.exe", "qel credential helper\n", ""},
      // Letter case counts on Windows too: only a lower-case ".exe" is taken off.
      {"QEL.EXE", "", "QEL.EXE.exe"},
      {"gitk.exe", "", "gitk.exe"},
  };
  WindowsSandbox sandbox;
  for (const auto& start : names) {
    SCOPED_TRACE(start.name);
    ProcessResult result = sandbox.run(start.name, {"help"});
    if (start.refusedAs.empty()) {
      EXPECT_EQ(result.status, 0) << result;
      EXPECT_THAT(result.out, StartsWith(start.helpStart));
    } else {
      EXPECT_EQ(result.status, 1) << result;
      EXPECT_THAT(result.out, IsEmpty());
      EXPECT_THAT(result.err, HasSubstr(" FATA unknown command: " + start.refusedAs + ", "));
      // The path is the file's: under wine, as on Windows, QEL.EXE names the same file as qel.exe.
      EXPECT_THAT(result.err, HasSubstr("\\bin\\"));
      EXPECT_THAT(result.err,
                  HasSubstr("\nqel answers to the start names qel.exe, git.exe, git-credential-qel.exe and qel-installer*\n"));
    }
  }
}

TEST(StartName, GitExeHandsHelpToGitForWindows) {
  WindowsSandbox sandbox;
  expectSameAsGit(sandbox.run("git.exe", {"help"}), sandbox.runGit({"help"}));
}

}  // namespace
}  // namespace qel::testing
