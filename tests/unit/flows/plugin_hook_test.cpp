// Running a hook point for the plugins a repository enabled.
#include <gtest/gtest.h>

#include "flows/plugin_hook.hpp"
#include "support/log_capture.hpp"
#include "unit/plugin/plugin_fixture.hpp"

namespace qel::flows {
namespace {

// Plugins here are small shell scripts that append to a marker file, so a test can read which
// hooks ran and in what order.
class PluginHook : public plugin::PluginFixture {
 protected:
  // Relies on the declaration order below: repo_ must be initialized before cwd_, which is built
  // from it.
  PluginHook() : repo_(makeRepo("repo")), cwd_(repo_) {}

  // The list holds one plugin name per line. A failed ASSERT here ends only this helper, not the
  // test that called it.
  void enable(const std::string& list) const {
    ASSERT_TRUE(platform::writeFile(platform::joinPath(repo_, ".git/QEL_PLUGINS"), list).has_value());
  }
  // A binary plugin whose only hook is pre-commit, running body.
  void binary(const std::string& name, const std::string& body) const {
    // The script answers list-method with its hook names and exits; a call with any other first
    // argument falls through to body.
    script(name, name, "if [ \"$1\" = list-method ]; then echo pre-commit; exit 0; fi\n" + body);
  }
  // A marker that was never written reads as empty, so "" means that no recording hook ran.
  std::string ran() const { return platform::readFile(marker_).value_or(""); }
  std::string record(const std::string& what) const { return "echo " + what + " >> " + marker_; }
  base::Status run() { return execPluginHook(*runner(), "pre-commit", false); }

  std::string repo_;
  plugin::ScopedCwd cwd_;
  std::string marker_ = home_.join("ran");
};

// The plugin exists but is not enabled. The first run has no list file at all, the second an empty
// one, and both succeed silently.
TEST_F(PluginHook, NothingEnabledRunsNothing) {
  binary("lint", record("lint"));
  ASSERT_TRUE(run().has_value());
  enable("");
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(ran(), "");
  EXPECT_EQ(err(), "");
}

TEST_F(PluginHook, EnabledPluginsRunInNameOrderWithFramedOutput) {
  binary("b", record("b") + "; echo from-b");
  binary("a", record("a"));
  // Listed as b, a but run as a, b: the order comes from the names, not the list. Plugin a prints
  // nothing, so no header appears for it.
  enable("b\na\n");
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(ran(), "a\nb\n");
  EXPECT_EQ(err(), "=======> execute hook b.pre-commit <=======\n---> from-b\n");
}

TEST_F(PluginHook, AFailingHookStopsTheRestWithItsExitStatus) {
  binary("a", "exit 3");
  binary("b", record("b"));
  enable("a\nb\n");
  auto status = run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().exitCode(), 3);
  EXPECT_EQ(ran(), "");
}

TEST_F(PluginHook, SettingsReachTheHookOnlyFromTheConfigurationAndRequiredOnesMustBeThere) {
  binary("a", "echo \"a LEVEL=$LEVEL MODE=$MODE\" >> " + marker_);
  file("a", "plugin.json", R"({"settings":[{"key":"LEVEL","required":true},{"key":"MODE","default":"slow"}]})");
  binary("b", record("b"));
  enable("a\nb\n");

  // LEVEL is required and unset, so the run stops before a's hook starts, and b does not run
  // either.
  auto missing = run();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "plugin 'a' requires settings: [LEVEL]");
  EXPECT_EQ(ran(), "");

  // MODE stays unset, so the script prints an empty value where the declared default is "slow".
  cfg_.Plugins["a"].Settings["LEVEL"] = "high";
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(ran(), "a LEVEL=high MODE=\nb\n") << "a declared default is never passed";
}

TEST_F(PluginHook, MissingPluginsWarnAndPluginsWithoutTheHookAreNotChecked) {
  testsupport::LogCapture log;
  // Offers only pre-push, so its required and unset TOKEN must not make the pre-commit run fail.
  script("pushonly", "pushonly", "[ \"$1\" = list-method ] && echo pre-push; exit 0");
  file("pushonly", "plugin.yaml", "settings:\n  - key: TOKEN\n    required: true\n");
  binary("lint", record("lint"));
  enable("ghost\nlint\npushonly\n");
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(ran(), "lint\n");
  EXPECT_NE(log.text().find("WARN plugin ghost is enabled but doesn't exist"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("'pre-commit' hook is not available for plugin pushonly"), std::string::npos);
}

TEST_F(PluginHook, AScriptPluginThatCannotBeRefreshedStillRuns) {
  testsupport::LogCapture log;
  // The file is named after the hook, not the plugin, which makes this a script plugin. Its folder
  // is no git clone, so the refresh is only logged and the hook runs all the same.
  script("scr", "pre-commit", record("scr"));
  enable("scr\n");
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(ran(), "scr\n");
  EXPECT_NE(log.text().find("INFO update plugin scr"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("plugin scr is not a git clone, not updated"), std::string::npos) << log.text();
}

TEST_F(PluginHook, MarkedRepositoriesRequireTheirPlugins) {
  testsupport::LogCapture log;
  binary("plenar-lint", record("lint"));
  testing::runTestGit({"-C", repo_, "remote", "add", "origin", "https://srv/g/plenarzirizodez-web.git"});
  // One of the two required plugins is enabled, so the error names only the other, and the enabled
  // one does not run either.
  enable("plenar-lint\n");
  auto status = run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "required plugins is not enabled: [plenar-perf]");
  EXPECT_EQ(ran(), "") << "no hook runs";

  enable("");
  EXPECT_EQ(run().error().message(), "required plugins is not enabled: [plenar-lint plenar-perf]");
  // No plenar-perf plugin was created, yet the run passes: the requirement is checked against the
  // enabled list, not against what is installed.
  enable("plenar-perf\nplenar-lint\n");
  EXPECT_TRUE(run().has_value());

  testing::runTestGit({"-C", repo_, "remote", "set-url", "origin", "https://srv/g/Zirizodez.git"});
  enable("");
  EXPECT_TRUE(run().has_value()) << "the marker is case-sensitive";
  testing::runTestGit({"-C", repo_, "remote", "remove", "origin"});
  EXPECT_TRUE(run().has_value()) << "without an origin nothing is required";
}

TEST_F(PluginHook, OutsideARepositoryTheMetaFolderErrorIsReturned) {
  testsupport::ScratchDir elsewhere;
  // Declared after the fixture's own cwd_ and destroyed before it, so the working directories are
  // undone in reverse order.
  plugin::ScopedCwd away(elsewhere.path());
  EXPECT_FALSE(run().has_value());
}

}  // namespace
}  // namespace qel::flows
