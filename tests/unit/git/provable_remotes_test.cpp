// The remotes read from git's files without git are exactly the ones git's own listing
// gives, or the reading declines: each configuration text is put to both.
#include <gtest/gtest.h>

#include <filesystem>

#include "git/config_listing.hpp"
#include "git/offline_scope.hpp"
#include "git/provable_remotes.hpp"
#include "support/git_sandbox.hpp"
#include "support/scoped_env.hpp"

namespace qel::git {
namespace {

// Puts the list into one string, so that names, URLs and order are compared together and a
// mismatch prints readably. A missing url shows as (none), which keeps it apart from an empty one:
// "origin=(none); " against "origin=; ".
std::string shown(const std::vector<ConfiguredRemote>& remotes) {
  std::string out;
  for (const auto& remote : remotes) out += remote.name + "=" + remote.url.value_or("(none)") + "; ";
  return out;
}

// Writes configuration text into the sandbox's global and local files and compares what
// provableRemotes makes of it with the remotes in git's own listing. The usual order is setFiles,
// then a change of folder or environment if the test needs one, then proofAgreesWithGit.
class ProvableRemotes : public ::testing::Test {
 protected:
  ProvableRemotes() : localConfig_(platform::joinPath(sandbox_.repo(), ".git/config")) {
    originalLocal_ = platform::readFile(localConfig_).value();
    originalGlobal_ = platform::readFile(sandbox_.path("gitconfig")).value();
  }

  // Compares the proof with git's listing; returns whether the proof was given.
  bool proofAgreesWithGit() {
    // Only the path of git is passed, so the repository is found from the process's own folder and
    // environment; the tests that change these rely on it.
    const std::optional<std::vector<ConfiguredRemote>> proven = provableRemotes(testing::sandboxGitPath());
    auto listing = sandbox_.runner().ListConfigOriginsZ();
    // When the listing fails there is nothing to compare with, and a proof would claim more than
    // git does. The streamed text is evaluated only if the expectation fails, so *proven is read
    // only when it holds a value.
    if (!listing) {
      EXPECT_FALSE(proven) << "git refuses the files, yet they were read as " << shown(*proven);
      return false;
    }
    // Declining is no mismatch. A wrong proof still returns true; the disagreement shows as a test
    // failure of its own.
    if (proven) {
      EXPECT_EQ(shown(*proven), shown(remotesFromListing(*listing)));
    }
    return proven.has_value();
  }

  // Appends to the texts saved by the constructor, not to what the files hold now, so each call
  // replaces the additions of the one before. A failed ASSERT leaves only this function, not the
  // calling test.
  void setFiles(const std::string& global, const std::string& local) {
    ASSERT_TRUE(platform::writeFile(sandbox_.path("gitconfig"), originalGlobal_ + global));
    ASSERT_TRUE(platform::writeFile(localConfig_, originalLocal_ + local));
  }

  // Has to be declared before localConfig_, whose initialiser already asks the sandbox for its
  // folder: members are initialised in order of declaration.
  testing::GitSandbox sandbox_;
  std::string localConfig_;
  std::string originalLocal_;
  std::string originalGlobal_;
};

TEST_F(ProvableRemotes, GivesGitsRemotesOrDeclines) {
  struct Case {
    const char* what;
    std::string global;
    std::string local;
    // False when the reading declines, whether git accepts the text, as with an include, or
    // rejects it, as with an unclosed quote.
    bool proven;
  };
  // Ends inside the origin section, so key lines added after it belong to that remote: a second
  // url line there makes its URL second.git.
  const std::string origin = "[remote \"origin\"]\n\turl = https://corvan.test/g/r.git\n";
  const std::vector<Case> cases = {
      {"no remote", "", "", true},
      {"origin on the server", "", origin + "\tfetch = +refs/heads/*:refs/remotes/origin/*\n", true},
      {"several url lines: the last counts", "", origin + "\turl = https://corvan.test/g/second.git\n", true},
      {"a pushurl is no url", "", origin + "\tpushurl = https://push.example/g/r.git\n", true},
      {"names differing only in case are two remotes", "",
       origin + "[remote \"Origin\"]\n\turl = https://other.example/x.git\n", true},
      {"a name with dots", "", "[remote \"a.b\"]\n\turl = https://corvan.test/a.git\n", true},
      {"comments", "",
       "# a comment\n; another\n[remote \"origin\"] # after the header\n\turl = https://corvan.test/g/r.git # "
       "trailing\n\tfetch = +refs/heads/*:refs/remotes/origin/* ; trailing\n",
       true},
      {"white space", "",
       "  [remote   \"origin\"]   \n url=https://corvan.test/a.git\t\n\t\turl   =   https://corvan.test/b.git   \n\n",
       true},
      {"section and key names in any case", "", "[REMOTE \"origin\"]\n\tURL = https://corvan.test/a.git\n\tUrl = https://corvan.test/b.git\n",
       true},
      {"the local url overrides the global one",
       "[remote \"origin\"]\n\turl = https://corvan.test/global.git\n[remote \"up\"]\n\turl = https://corvan.test/up.git\n",
       "[remote \"origin\"]\n\turl = https://corvan.test/local.git\n", true},
      {"the old [remote.name] form", "", "[remote.Up]\n\turl = https://corvan.test/up.git\n", true},
      {"an empty url", "", "[remote \"origin\"]\n\turl =\n", true},
      {"quotes in a setting that does not matter", "[alias]\n\tst = \"status # not a comment\"\n", origin, true},
      {"a continued line in a setting that does not matter", "", "[core]\n\tpager = less \\\n  -R\n" + origin, true},
      {"an include", "[include]\n\tpath = other.inc\n", origin, false},
      {"a conditional include", "", "[includeIf \"gitdir:/nowhere/\"]\n\tpath = x.inc\n" + origin, false},
      {"a URL rewrite", "[url \"https://corvan.test/\"]\n\tinsteadOf = https://elsewhere.example/\n", origin, false},
      {"a quoted url", "", "[remote \"origin\"]\n\turl = \"https://corvan.test/g/r.git\"\n", false},
      {"an escaped url", "", "[remote \"origin\"]\n\turl = https://corvan.test/g/r\\\".git\n", false},
      {"a url continued on the next line", "", "[remote \"origin\"]\n\turl = https://corvan.test/\\\ng/r.git\n", false},
      {"a url with a blank inside", "", "[remote \"origin\"]\n\turl = https://corvan.test/g/my repo.git\n", false},
      {"an escape in the remote's name", "", "[remote \"ori\\gin\"]\n\turl = https://corvan.test/g/r.git\n", false},
      {"a setting on the header line", "", "[remote \"origin\"] url = https://corvan.test/g/r.git\n", false},
      {"a url without a value", "", "[remote \"origin\"]\n\turl\n", false},
      {"a line git refuses", "", origin + "\t= nothing\n", false},
      {"an unclosed quote", "", "[alias]\n\tst = \"status\n" + origin, false},
      {"carriage returns", "", "[remote \"origin\"]\r\n\turl = https://corvan.test/g/r.git\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setFiles(c.global, c.local);
    EXPECT_EQ(proofAgreesWithGit(), c.proven);
  }
}

TEST_F(ProvableRemotes, FilesGitReadsOnlySometimesMustSetNoRemote) {
  setFiles("", "[remote \"origin\"]\n\turl = https://corvan.test/g/r.git\n");
  EXPECT_TRUE(proofAgreesWithGit());
  ASSERT_TRUE(platform::writeFile(platform::joinPath(sandbox_.repo(), ".git/config.worktree"),
                                  "[remote \"origin\"]\n\turl = https://elsewhere.example/r.git\n"));
  // Git reads config.worktree only when extensions.worktreeConfig is on. The reading declines once
  // that file sets a remote, even where git's listing would leave it out.
  EXPECT_FALSE(proofAgreesWithGit());
  ASSERT_TRUE(platform::removeFile(platform::joinPath(sandbox_.repo(), ".git/config.worktree")));
  // Not read while GIT_CONFIG_GLOBAL names another file.
  ASSERT_TRUE(platform::writeFile(sandbox_.path(".gitconfig"), "[remote \"up\"]\n\turl = https://corvan.test/up.git\n"));
  EXPECT_FALSE(proofAgreesWithGit());
}

TEST_F(ProvableRemotes, OnlyThePlainLayoutIsRead) {
  setFiles("", "[remote \"origin\"]\n\turl = https://corvan.test/g/r.git\n");
  sandbox_.write("sub/dir/file.txt", "x\n");
  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(platform::joinPath(sandbox_.repo(), "sub/dir"));
  EXPECT_TRUE(proofAgreesWithGit()) << "a folder inside the work tree";
  {
    testsupport::ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", platform::joinPath(sandbox_.repo(), "sub"));
    EXPECT_FALSE(proofAgreesWithGit()) << "a ceiling stops git before the repository";
  }
  std::filesystem::current_path(saved);
  {
    // The variable names the sandbox's own .git folder, yet its being set is enough for the
    // reading to decline.
    testsupport::ScopedEnv gitDir("GIT_DIR", platform::joinPath(sandbox_.repo(), ".git"));
    EXPECT_FALSE(proofAgreesWithGit());
  }
  sandbox_.git({"worktree", "add", "-q", sandbox_.path("linked")});
  std::filesystem::current_path(sandbox_.path("linked"));
  EXPECT_FALSE(proofAgreesWithGit()) << "a linked worktree finds its repository through a .git file";
  std::filesystem::current_path(saved);
}

// The pass-through asks both of its questions of one read of the files: the off-server proof
// reads them, and the remotes come from the same texts even when a file changes between.
TEST_F(ProvableRemotes, AnswersBothQuestionsFromOneReadOfTheFiles) {
  setFiles("", "[remote \"origin\"]\n\turl = https://corvan.test/g/r.git\n");
  std::optional<ConfigTexts> files = ConfigTexts::of(testing::sandboxGitPath());
  ASSERT_TRUE(files);
  // origin lies on corvan.test, the one server given, so it cannot be proven off the servers; the
  // saved texts and a fresh read must agree on that.
  EXPECT_FALSE(provablyOffServers({"corvan.test"}, *files));
  EXPECT_FALSE(provablyOffServers({"corvan.test"}, testing::sandboxGitPath()));
  // Changes only the disk. The texts in files still say corvan.test, so the URL that comes back
  // tells which of the two was used.
  setFiles("", "[remote \"origin\"]\n\turl = https://elsewhere.test/g/r.git\n");
  const std::optional<std::vector<ConfiguredRemote>> remotes = provableRemotes(*files);
  ASSERT_TRUE(remotes);
  EXPECT_EQ(shown(*remotes), "origin=https://corvan.test/g/r.git; ");
  // A fresh look sees the file as it is now.
  const std::optional<std::vector<ConfiguredRemote>> now = provableRemotes(testing::sandboxGitPath());
  ASSERT_TRUE(now);
  EXPECT_EQ(shown(*now), "origin=https://elsewhere.test/g/r.git; ");
}

}  // namespace
}  // namespace qel::git
