// The installer on Windows: an installer stamped by qel-stamp.exe run into an empty user
// profile writes the configuration with the password protected for the user, copies
// itself as bin\qel.exe and links git.exe and git-credential-qel.exe to the copy; the
// installed credential helper hands the password to git.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "win_run.hpp"

namespace qel::wintest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* const kSettings =
    R"({"corvan":{"server":"https://corvan.example.com:8443","username":"alice","password":"s3cret"}})";
const char* const kCredentialRequest = "protocol=https\nhost=corvan.example.com:8443\n\n";

// A folder of the build machine as wine shows it, in the form the system gives back
// (the installer compares search path entries as written).
std::string hostFolder(std::string path) {
  if (path.rfind("/", 0) == 0) path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string realGitFolder() {
  std::string root = QEL_WINDOWS_GIT;
  return root.empty() ? root : hostFolder(root + "/mingw64/bin");
}

bool realGitReady() {
  return !realGitFolder().empty() && platform::isRegularFile(platform::joinPath(realGitFolder(), "git.exe"));
}

// git for Windows starts credential helpers through sh; the tests' stand-in serves,
// from the build or from a folder that QEL_SH_DIR names.
std::string shFolder() {
#ifdef QEL_SH_DIR
  return hostFolder(QEL_SH_DIR);
#else
  return hostFolder(platform::getEnv("QEL_SH_DIR").value_or(""));
#endif
}

// The git the installer finds: the real git for Windows when the build has one, else a
// small program of the tests under git's name (the installer only looks for it).
std::string gitFolder(const Profile& profile) {
  if (realGitReady()) return realGitFolder();
  profile.copy(built(QEL_PROBE_CHILD), "git\\git.exe");
  return profile.join("git");
}


// Whether this system lets the test's user make a symbolic link, and if not, why (the
// reason that follows the two paths in the refusal).
std::string symlinkRefusal(const Profile& profile) {
  std::string target = profile.write("probe\\target", "x");
  std::string link = profile.join("probe\\link");
  auto made = platform::createSymlink(target, link);
  if (made) return {};
  const std::string& message = made.error().message();
  size_t after = message.find(link);
  return after == std::string::npos ? message : message.substr(after + link.size());
}

class WindowsInstaller : public ::testing::Test {
 protected:
  WindowsInstaller() {
    git_ = gitFolder(profile_);
    // The home bin folder ahead of git's: the machine's search path is already right and
    // is left alone.
    profile_.setPath(profile_.bin() + ";" + git_ + ";" + systemPath());
  }

  std::string stamped() {
    std::string settings = profile_.write("settings.json", kSettings);
    std::string output = profile_.join("dl\\qel-installer.exe");
    (void)platform::makeDirs(platform::dirName(output));
    ProcessResult stamp = runProgram(built("qel-stamp"), {built("qel"), settings, output}, profile_.environment());
    EXPECT_EQ(stamp.status, 0) << stamp;
    return output;
  }

  std::string config() const { return platform::readFile(profile_.configPath()).value_or(""); }

  // Copies of the program under the git and helper names, where the system makes no links.
  void placeCopiesForLinks() const {
    for (const char* name : {"bin\\git.exe", "bin\\git-credential-qel.exe"}) profile_.copy(built("qel"), name);
  }

  Profile profile_;
  std::string git_;
};

TEST_F(WindowsInstaller, InstallsIntoAnEmptyProfileAndTheHelperGivesTheProtectedPassword) {
  std::string refusal = symlinkRefusal(profile_);
  ProcessResult installed = runProgram(stamped(), {}, profile_.environment());

  EXPECT_THAT(installed.err, HasSubstr("INFO setup qel config\n"));
  EXPECT_THAT(installed.err, HasSubstr("INFO find git bin dir: " + git_ + "\n"));
  EXPECT_THAT(installed.err, Not(HasSubstr("setup home bin dir to env PATH")));
  if (!refusal.empty()) {
    // Where the system refuses links (wine makes none) the installer stops at the first
    // one, says why once, and leaves the profile as it was: no configuration, no bin folder.
    EXPECT_EQ(installed.status, 1) << installed;
    EXPECT_THAT(installed.err, HasSubstr("FATA Error creating symlink: symlink " + profile_.bin("qel") + " " +
                                         profile_.bin("git") + refusal + " (nothing was changed)\n"));
    EXPECT_EQ(installed.err.find("FATA"), installed.err.rfind("FATA")) << installed;
    EXPECT_FALSE(platform::exists(profile_.configPath()));
    EXPECT_FALSE(platform::exists(profile_.bin()));
    // A user's copies under the two names are kept, and the installation then goes through.
    placeCopiesForLinks();
    installed = runProgram(stamped(), {}, profile_.environment());
  }
  EXPECT_EQ(installed.status, 0) << installed;
  // The configuration: the server, the git found, the password only in protected form.
  EXPECT_THAT(config(), HasSubstr("host: corvan.example.com\n"));
  EXPECT_THAT(config(), HasSubstr(platform::joinPath(git_, "git.exe")));
  EXPECT_THAT(config(), HasSubstr("password: qel-protected:dpapi1:"));
  EXPECT_THAT(config(), Not(HasSubstr("s3cret")));
  // The copy is the program without the settings block.
  EXPECT_TRUE(platform::readFile(profile_.bin("qel")).value_or("") == platform::readFile(built("qel")).value_or("-"))
      << "bin\\qel.exe is not the built program";

  for (const char* name : {"git", "git-credential-qel"}) {
    if (!refusal.empty()) continue;
    EXPECT_TRUE(platform::isSymlink(profile_.bin(name))) << name;
    EXPECT_EQ(platform::readSymlink(profile_.bin(name)).value_or(""), profile_.bin("qel")) << name;
  }
  const std::string helper = profile_.bin("git-credential-qel");
  ProcessResult answer = runProgram(helper, {"get"}, profile_.environment(), {}, kCredentialRequest);
  EXPECT_EQ(answer.status, 0) << answer;
  EXPECT_EQ(answer.out, "username=alice\npassword=s3cret\n");
}

// Without PowerShell the installer cannot put its bin folder on the machine's Path: it
// refuses before anything is written, once, and says what the user can do.
TEST_F(WindowsInstaller, WithoutPowerShellNothingIsChangedAndTheRefusalSaysWhatToDo) {
  profile_.setPath(git_);
  ProcessResult refused = runProgram(stamped(), {}, profile_.environment());
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_EQ(refused.out, "");
  EXPECT_THAT(refused.err, HasSubstr(" FATA powershell.exe was not found on the search path: the installer needs it to "
                                     "put " + profile_.bin() + " ahead of " + git_ +
                                     " on the search path; put it there yourself, or make it available, and run the "
                                     "installer again (nothing was changed)\n"));
  EXPECT_EQ(refused.err.find("FATA"), refused.err.rfind("FATA")) << refused;
  EXPECT_THAT(refused.err, Not(HasSubstr("Usage")));
  EXPECT_FALSE(platform::exists(profile_.configPath()));
  EXPECT_FALSE(platform::exists(profile_.bin()));
}

TEST_F(WindowsInstaller, GitCredentialFillTakesThePasswordFromTheInstalledHelper) {
  if (!realGitReady() || shFolder().empty()) GTEST_SKIP() << "no git for Windows or no sh stand-in in this build";
  profile_.setPath(profile_.bin() + ";" + git_ + ";" + shFolder() + ";" + systemPath());
  if (!symlinkRefusal(profile_).empty()) placeCopiesForLinks();
  ProcessResult installed = runProgram(stamped(), {}, profile_.environment());
  ASSERT_THAT(config(), HasSubstr("password: qel-protected:dpapi1:")) << installed;
  profile_.set("GIT_CONFIG_NOSYSTEM", "1");
  profile_.set("GIT_CONFIG_GLOBAL", profile_.write("gitconfig", "[credential]\n\thelper = qel\n"));
  profile_.set("GIT_TERMINAL_PROMPT", "0");
  // The user's own git finds the helper by its name on the search path. (A git run the
  // tool starts without routing it gets no password: the helper answers those only when
  // the tool routed them.)
  ProcessResult fill = runProgram(platform::joinPath(git_, "git.exe"), {"credential", "fill"}, profile_.environment(),
                                  {}, kCredentialRequest);
  EXPECT_EQ(fill.status, 0) << fill;
  EXPECT_EQ(fill.out, "protocol=https\nhost=corvan.example.com:8443\nusername=alice\npassword=s3cret\n");
}

}  // namespace
}  // namespace qel::wintest
