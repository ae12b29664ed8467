// The repository's enabled list: reading, writing, enabling with the "init" hook, disabling.
#include <sys/resource.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/repo.hpp"
#include "unit/plugin/plugin_fixture.hpp"

namespace qel::plugin {
namespace {

// Checks the repository's enabled list on a real git repository, from reading the file to a save
// that fails. The fixture makes a repository in the scratch home and enters it, because the runner
// is given no path and works from the current folder. Tests change the list through the free
// functions or the list object, then compare the file's text.
class RepoList : public PluginFixture {
 protected:
  RepoList() : repo_(makeRepo("repo")), cwd_(repo_) {}

  std::string listPath() const { return platform::joinPath(repo_, ".git/QEL_PLUGINS"); }
  std::string listText() const { return platform::readFile(listPath()).value_or("<missing>"); }
  void writeList(const std::string& text) const { ASSERT_TRUE(platform::writeFile(listPath(), text).has_value()); }
  Manager manager() const {
    auto found = NewManager(streams());
    EXPECT_TRUE(found.has_value());
    return found.value_or(Manager{});
  }

  // Must stay declared before cwd_, which is constructed from it.
  std::string repo_;
  ScopedCwd cwd_;
};

TEST_F(RepoList, ReadsNamesVerbatimSkippingCommentsAndEmptyLines) {
  // Only "\n" ends a line, so "perf\r" keeps its carriage return. The repeated "lint" is listed
  // once, and "last" counts without a line end.
  writeList("# chosen by hand\n\nlint\nperf\r\n#perf2\nlint\nlast");
  auto list = NewRepoPluginManager(*runner());
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->List(), (std::vector<std::string>{"last", "lint", "perf\r"}));
  // In the common git folder, named absolutely, so linked worktrees and -C share it.
  EXPECT_THAT(list->path(), ::testing::EndsWith("/.git/QEL_PLUGINS"));
  EXPECT_EQ(list->path().front(), '/') << list->path();
}

TEST_F(RepoList, MissingOrUnreadableFileIsAnEmptyList) {
  auto missing = NewRepoPluginManager(*runner());
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->List().empty());
  ASSERT_TRUE(platform::makeDirs(listPath()).has_value());  // a folder cannot be read as a file
  auto unreadable = NewRepoPluginManager(*runner());
  ASSERT_TRUE(unreadable.has_value());
  EXPECT_TRUE(unreadable->List().empty());
}

TEST_F(RepoList, EnablingRewritesTheListSortedWithoutComments) {
  script("lint", "pre-commit", "exit 0");
  script("perf", "pre-commit", "exit 0");
  script("alpha", "pre-commit", "exit 0");
  writeList("# comment\n\nlint\nperf\n");
  ASSERT_TRUE(Enable({"alpha"}, manager(), *runner()).has_value());
  EXPECT_EQ(listText(), "alpha\nlint\nperf\n");
  ASSERT_TRUE(Enable({"lint"}, manager(), *runner()).has_value());
  EXPECT_EQ(listText(), "alpha\nlint\nperf\n");
}

TEST_F(RepoList, DisablingTheLastLeavesAnEmptyFileAndIgnoresUnknownNames) {
  writeList("lint\n");
  // "ghost" is not in the list, yet the call succeeds. The emptied file stays in place; a removed
  // one would read as "<missing>".
  ASSERT_TRUE(Disable({"ghost", "lint"}, *runner()).has_value());
  EXPECT_EQ(listText(), "");
}

TEST_F(RepoList, EnableRunsInitWithoutSettingsAndAFailingInitSavesNothing) {
  // Appending gives one marker line per run, so two enables leave two lines. The empty value after
  // LEVEL= shows that the configured "high" is not passed to init.
  std::string marker = home_.join("init-ran");
  script("good", "init", "echo \"ran LEVEL=$LEVEL\" >> " + marker + "; echo hello");
  script("good", "pre-commit", "exit 0");
  script("bad", "init", "exit 4");
  script("bad", "pre-commit", "exit 0");
  cfg_.Plugins["good"].Settings["LEVEL"] = "high";

  ASSERT_TRUE(Enable({"good"}, manager(), *runner()).has_value());
  EXPECT_EQ(err(), "=======> execute hook good.init <=======\n---> hello\n");
  ASSERT_TRUE(Enable({"good"}, manager(), *runner()).has_value());
  EXPECT_EQ(platform::readFile(marker).value_or(""), "ran LEVEL=\nran LEVEL=\n") << "init runs again on re-enabling";

  writeList("good\n");
  // The error carries exit status 4 from the init hook of "bad", and neither name reaches the
  // file.
  auto failed = Enable({"alpha-none", "bad"}, manager(), *runner());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().exitCode(), 4);
  EXPECT_EQ(listText(), "good\n");
}

TEST_F(RepoList, OutsideAWorkTreeNothingChanges) {
  testsupport::ScratchDir elsewhere;
  ScopedCwd away(elsewhere.path());
  for (auto status : {Enable({"lint"}, manager(), *runner()), Disable({"lint"}, *runner())}) {
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), "working outside git repository");
  }
  EXPECT_FALSE(NewRepoPluginManager(*runner()).has_value());
}

// A write that fails half-way (here: the file-size limit) must leave the old list whole.
TEST_F(RepoList, AFailedSaveLeavesThePreviousListWhole) {
  writeList("lint\nperf\n");
  auto list = NewRepoPluginManager(*runner());
  ASSERT_TRUE(list.has_value());
  list->Enable(std::string(4096, 'x'));

  // By default SIGXFSZ ends the process; when it is ignored, the write past the limit returns an
  // error that Save can report.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved);
  rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered, so the old value can be set again without privileges. The old
  // list's 10 bytes fit within 64, the new one's more than 4096 do not.
  rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the signal action are restored, so the
  // checks themselves run under normal conditions.
  auto saved_status = list->Save();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &saved, nullptr);

  EXPECT_FALSE(saved_status.has_value());
  EXPECT_EQ(listText(), "lint\nperf\n");
}

}  // namespace
}  // namespace qel::plugin
