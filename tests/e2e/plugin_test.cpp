// The plugin commands as a user runs them: installing from a repository, choosing plugins
// per repository, their settings, refreshing them, and the framed output of their hooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meta/build_info.hpp"
#include "platform/platform.hpp"
#include "support/corvan_server.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;

// Runs the tool inside a sandboxed home folder and checks its exit status, both output streams and
// the files it leaves. The configuration names a recording git that passes its arguments on to the
// real one, so a test can count git runs and still see their effect. Tests plant plugin folders
// with script and declare, run a command through qel, then read enabledList, cloneCalls or the
// recorder. PluginInstall builds on the same fixture, adding a server that holds a plugin
// repository and a new configuration with an account for it.
class PluginCommands : public ::testing::Test {
 protected:
  PluginCommands() {
    sandbox.writeConfig(configYaml(recorder.path()));
    work = sandbox.makeRepo("work");
  }

  // An empty dir stands for the work repository, so a test that must run outside a repository has
  // to pass another folder, such as the sandbox's home.
  ProcessResult qel(const std::vector<std::string>& args, const std::string& dir = {}) const {
    std::vector<std::string> full = {"plugin"};
    full.insert(full.end(), args.begin(), args.end());
    return sandbox.run("qel", full, {.workdir = dir.empty() ? work : dir});
  }
  // Relative to the home folder, because it is used in two ways: joined to the home path for
  // reading, and behind "home/" where the sandbox writes files by a path below its root.
  static std::string pluginPath(const std::string& name) { return ".qel/plugins/" + name; }
  std::string plugin(const std::string& name) const { return platform::joinPath(sandbox.home(), pluginPath(name)); }
  // An executable shell script in a plugin folder.
  void script(const std::string& name, const std::string& entry, const std::string& body) const {
    sandbox.writeFile("home/" + pluginPath(name) + "/" + entry, "#!/bin/sh\n" + body + "\n", 0755);
  }
  void declare(const std::string& name, const std::string& yaml) const {
    sandbox.writeFile("home/" + pluginPath(name) + "/plugin.yaml", yaml);
  }
  // The "<missing>" text keeps a list that was not written apart from an empty one, which is what
  // disabling the last plugin leaves behind.
  std::string enabledList() const {
    return platform::readFile(platform::joinPath(work, ".git/QEL_PLUGINS")).value_or("<missing>");
  }
  // git runs that cloned, routed ones (with leading options) included.
  size_t cloneCalls() const {
    size_t count = 0;
    // A call adds at most 1, wherever "clone" stands among its arguments, so options placed before
    // the command word do not hide it.
    for (const auto& call : recorder.calls()) count += std::count(call.begin(), call.end(), "clone") > 0 ? 1 : 0;
    return count;
  }

  QelSandbox sandbox;
  // Declared after sandbox because it is built from it. With exec the script hands over to git,
  // whose exit status the tool then sees, and the quoted "$@" keeps arguments with spaces or line
  // feeds whole.
  FakeGit recorder{sandbox, "git", "exec " + realGitPath() + " \"$@\""};
  std::string work;
};

TEST_F(PluginCommands, ArgumentChecksAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A word without "=" counts as a plugin name for config set: "lint" alone has a name but no
  // setting, and "lint other" gives two names. The install address without ".git" is refused
  // before any clone.
  const Case cases[] = {
      {{"install"}, "accepts 1 arg(s), received 0"},
      {{"install", "a.git", "b.git"}, "accepts 1 arg(s), received 2"},
      {{"enable"}, "requires at least 1 arg(s), only received 0"},
      {{"disable"}, "requires at least 1 arg(s), only received 0"},
      {{"config", "list"}, "accepts 1 arg(s), received 0"},
      {{"config", "set", "lint"}, "require plugin name and at least one setting"},
      {{"config", "set", "lint", "other"}, "only one plugin name can be specified"},
      {{"config", "list", "ghost"}, "plugin 'ghost' not exists"},
      {{"install", "https://srv/group/lint"}, "unsupported plugin uri"},
      {{"install", "https://srv/group/lint.git", "--name", "../escape"}, "invalid plugin name \"../escape\""},
      {{"update", "ghost"}, "plugin names do not exist: [ghost]"},
  };
  for (const auto& c : cases) {
    ProcessResult result = qel(c.args);
    EXPECT_EQ(result.status, 1) << result;
    // A refusal appears twice: bare on standard output, where the match is exact, and behind
    // "Error: " on standard error.
    EXPECT_EQ(result.out, c.message + "\n") << result;
    EXPECT_THAT(result.err, HasSubstr("Error: " + c.message + "\n"));
  }
  EXPECT_EQ(cloneCalls(), 0u);
}

TEST_F(PluginCommands, PluginAloneShowsItsSubCommands) {
  ProcessResult result = qel({});
  ASSERT_EQ(result.status, 0) << result;
  for (const char* text : {"manage plugins", "install plugin", "enable plugin for current repository",
                           "disable plugin for current repository", "list plugins", "update plugin"}) {
    EXPECT_THAT(result.out, HasSubstr(text));
  }
  ProcessResult config = qel({"config"});
  ASSERT_EQ(config.status, 0) << config;
  EXPECT_THAT(config.out, HasSubstr("set plugin settings"));
  EXPECT_THAT(config.out, HasSubstr("list plugin settings"));
}

TEST_F(PluginCommands, EnableRunsInitFramedOnStandardErrorAndListShowsTheChoice) {
  script("lint", "pre-commit", "exit 0");
  script("lint", "init", "echo to-err >&2; echo to-out; pwd -P > \"$HOME/init-folder\"");
  // This plugin has no hook files. Its one program carries the plugin's name and answers
  // list-method with the hook it serves.
  script("perf", "perf", "[ \"$1\" = list-method ] && echo pre-push; exit 0");

  // One unknown name refuses the whole call: lint is installed, yet the list is not even created.
  ProcessResult mixed = qel({"enable", "lint", "ghost"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "plugin names do not exist: [ghost]\n");
  EXPECT_EQ(enabledList(), "<missing>");

  ProcessResult enabled = qel({"enable", "lint"});
  ASSERT_EQ(enabled.status, 0) << enabled;
  EXPECT_EQ(enabled.out, "");
  // Two framings pass, with the marker before both lines or before the first alone. In both,
  // to-out is expected on standard error although the hook wrote it to its standard output.
  EXPECT_THAT(enabled.err, AnyOf("=======> execute hook lint.init <=======\n---> to-err\n---> to-out\n",
                                 "=======> execute hook lint.init <=======\n---> to-err\nto-out\n"));
  // init runs in the user's repository, not in the plugin's folder.
  EXPECT_EQ(platform::readFile(sandbox.path("home/init-folder")).value_or(""), work + "\n");
  EXPECT_EQ(enabledList(), "lint\n");

  ProcessResult inside = qel({"list", "ignored"});
  ASSERT_EQ(inside.status, 0) << inside;
  EXPECT_EQ(inside.out, "lint\tenabled\nperf\n");

  // Outside a repository there is no choice to show, so the same plugins are listed without the
  // enabled mark.
  ProcessResult outside = qel({"list"}, sandbox.home());
  ASSERT_EQ(outside.status, 0) << outside;
  EXPECT_EQ(outside.out, "lint\nperf\n");
  EXPECT_THAT(outside.err, HasSubstr("INFO lint\n"));

  ASSERT_EQ(qel({"enable", "perf"}).status, 0);
  EXPECT_EQ(enabledList(), "lint\nperf\n");
  // Disabling a plugin that was not installed is no error; lint is still taken out of the list.
  ASSERT_EQ(qel({"disable", "lint", "never-installed"}).status, 0);
  EXPECT_EQ(enabledList(), "perf\n");
  ASSERT_EQ(qel({"disable", "perf"}).status, 0);
  EXPECT_EQ(enabledList(), "");

  ProcessResult away = qel({"disable", "perf"}, sandbox.home());
  EXPECT_EQ(away.status, 1);
  EXPECT_EQ(away.out, "working outside git repository\n");
}

// A folder name may hold any byte but a slash. One with a line feed must not become two
// enabled plugins, and no listing may hand its control characters to the terminal.
TEST_F(PluginCommands, NamesWithControlCharactersAreRefusedAndListedEscaped) {
  // lint and perf are installed next to "lint\nperf", so a name split at its line feed would match
  // two real plugins and go unnoticed by a check for existence.
  for (const std::string name : {"lint", "perf", "lint\nperf", "\x1b[2Jx"}) script(name, "pre-commit", "exit 0");

  ProcessResult split = qel({"enable", "lint\nperf"});
  EXPECT_EQ(split.status, 1) << split;
  EXPECT_EQ(split.out, "invalid plugin name \"lint\\nperf\"\n");
  EXPECT_EQ(enabledList(), "<missing>");
  // perf comes first and is valid, which shows that the names are checked before any of them is
  // stored.
  ProcessResult escape = qel({"enable", "perf", "\x1b[2Jx"});
  EXPECT_EQ(escape.status, 1) << escape;
  EXPECT_EQ(escape.out, "invalid plugin name \"\\033[2Jx\"\n");
  EXPECT_EQ(enabledList(), "<missing>") << "nothing of a refused call is enabled";
  ProcessResult setting = qel({"config", "set", "lint\nperf", "level=1"});
  EXPECT_EQ(setting.status, 1) << setting;
  EXPECT_EQ(setting.out, "invalid plugin name \"lint\\nperf\"\n");
  ProcessResult unknown = qel({"update", "ghost\x1b[2J"});
  // Quotes and escapes appear just for names that need them; a plain unknown name is printed as
  // [ghost].
  EXPECT_EQ(unknown.out, "plugin names do not exist: [\"ghost\\033[2J\"]\n");

  ASSERT_EQ(qel({"enable", "lint"}).status, 0);
  ProcessResult inside = qel({"list"});
  ASSERT_EQ(inside.status, 0) << inside;
  // The order follows the raw names, not their quoted forms: the escape byte sorts before "l", and
  // "lint" before the longer "lint\nperf". Sorted after quoting, both quoted names would come
  // first.
  EXPECT_EQ(inside.out, "\"\\033[2Jx\"\nlint\tenabled\n\"lint\\nperf\"\nperf\n");
  ProcessResult outside = qel({"list"}, sandbox.home());
  ASSERT_EQ(outside.status, 0) << outside;
  EXPECT_EQ(outside.out, "\"\\033[2Jx\"\nlint\n\"lint\\nperf\"\nperf\n");
  EXPECT_THAT(outside.err, Not(HasSubstr("\x1b[2J")));
}

TEST_F(PluginCommands, ASilentOrFailingInitHook) {
  script("quiet", "pre-commit", "exit 0");
  script("quiet", "init", "exit 0");
  script("broken", "pre-commit", "exit 0");
  script("broken", "init", "echo no >&2; exit 3");

  ProcessResult quiet = qel({"enable", "quiet"});
  ASSERT_EQ(quiet.status, 0) << quiet;
  EXPECT_EQ(quiet.err, "") << "no header without output";

  ProcessResult broken = qel({"enable", "broken"});
  EXPECT_EQ(broken.status, 1) << broken;
  // The hook's status 3 is reported in words, while the tool itself ends with 1.
  EXPECT_EQ(broken.out, "exit status 3\n");
  EXPECT_THAT(broken.err, HasSubstr("=======> execute hook broken.init <=======\n---> no\n"));
  // A failed init leaves its plugin out of the list and the earlier choice untouched.
  EXPECT_EQ(enabledList(), "quiet\n");
}

TEST_F(PluginCommands, SettingsAreStoredInTheConfigurationAndListed) {
  script("lint", "pre-commit", "exit 0");
  declare("lint", "settings:\n  - key: level\n    default: low\n    required: true\n    desc: how strict\n");

  ProcessResult defaults = qel({"config", "list", "lint"});
  ASSERT_EQ(defaults.status, 0) << defaults;
  EXPECT_EQ(defaults.out, "level=low\trequired=true\thow strict\n");

  // The setting may come before the plugin name, and the command works outside a repository. The
  // text is split at the first "=", so "level=a=b" gives the key level and the value "a=b".
  ProcessResult set = qel({"config", "set", "level=a=b", "lint"}, sandbox.home());
  ASSERT_EQ(set.status, 0) << set;
  EXPECT_EQ(qel({"config", "list", "lint"}).out, "level=a=b\trequired=true\thow strict\n");
  std::string file = platform::readFile(sandbox.configPath()).value_or("");
  EXPECT_THAT(file, HasSubstr("plugins:\n    lint:\n        settings:\n            level: a=b\n")) << file;

  // level=x would be allowed on its own, but the unknown speed refuses the call as a whole, so
  // level keeps "a=b".
  ProcessResult refused = qel({"config", "set", "lint", "level=x", "speed=1"});
  EXPECT_EQ(refused.out, "those settings are not allowed in this plugin: [speed]\n");
  EXPECT_EQ(qel({"config", "list", "lint"}).out, "level=a=b\trequired=true\thow strict\n");

  // An empty value counts as set: the list shows "level=" instead of going back to the default
  // low, even though the setting is required.
  ASSERT_EQ(qel({"config", "set", "lint", "level="}).status, 0);
  EXPECT_EQ(qel({"config", "list", "lint"}).out, "level=\trequired=true\thow strict\n");
}

TEST_F(PluginCommands, UpdateResetsAndPullsScriptPluginsFromTheirSource) {
  // The plugin's source repository, and the plugin installed as its clone.
  std::string source = sandbox.makeRepo("lint-src");
  sandbox.writeFile("lint-src/pre-commit", "#!/bin/sh\necho v1\n", 0755);
  sandbox.git(source, {"add", "pre-commit"});
  sandbox.git(source, {"commit", "-q", "-m", "v1"});
  sandbox.git(sandbox.home(), {"clone", "-q", source, plugin("lint")});
  script("perf", "perf", "[ \"$1\" = list-method ] && echo pre-push; exit 0");

  // An uncommitted edit to the very file that v2 changes. A pull alone would refuse to overwrite
  // it, so the reset has to come first.
  sandbox.writeFile("home/" + pluginPath("lint") + "/pre-commit", "#!/bin/sh\necho local edit\n", 0755);
  sandbox.writeFile("lint-src/pre-commit", "#!/bin/sh\necho v2\n", 0755);
  sandbox.git(source, {"commit", "-q", "-am", "v2"});

  ProcessResult named = qel({"update", "lint"});
  ASSERT_EQ(named.status, 0) << named;
  EXPECT_EQ(platform::readFile(plugin("lint") + "/pre-commit").value_or(""), "#!/bin/sh\necho v2\n");
  auto resets = recorder.callsOf("reset");
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0], (std::vector<std::string>{"reset", "--hard"}));
  EXPECT_EQ(recorder.callsOf("pull").size(), 1u);
  EXPECT_THAT(named.err, HasSubstr("INFO update plugin lint\n"));

  ProcessResult all = qel({"update"});
  ASSERT_EQ(all.status, 0) << all;
  // The count goes from 1 to 2: lint is pulled again, and perf, which is not a clone, adds
  // nothing.
  EXPECT_EQ(recorder.callsOf("pull").size(), 2u) << "every script plugin, and the binary one never fails";

  testing::runTestGit({"-C", plugin("lint"), "remote", "set-url", "origin", sandbox.path("no-such-source.git")});
  ProcessResult broken = qel({"update"});
  EXPECT_NE(broken.status, 0) << "a failed pull is the command's failure";
}

class PluginInstall : public PluginCommands {
 protected:
  // The base constructor has already written a configuration without this account. It is replaced
  // here, once the server member exists and its host and port are known.
  PluginInstall() {
    // A plugin repository on the server, reachable only with the configured account.
    std::string source = sandbox.makeRepo("lint-src");
    sandbox.writeFile("lint-src/pre-commit", "#!/bin/sh\nexit 0\n", 0755);
    sandbox.git(source, {"add", "pre-commit"});
    sandbox.git(source, {"commit", "-q", "-m", "hook"});
    std::string bare = platform::joinPath(server.folder(), "lint.git");
    sandbox.git(sandbox.root(), {"clone", "-q", "--bare", source, bare});
    // Both arrays are assigned whole, so the server knows exactly one account and one repository.
    // The password must match the one written to the configuration below.
    server.editState([&](json& state) {
      state["accounts"] = json::array({{{"uid", "alice"}, {"password", "pw-alice"}, {"token", "tok-alice"}}});
      state["repositories"] = json::array({{{"path", bare}, {"ref", "tools/lint"}}});
    });
    sandbox.writeConfig(configYaml(recorder.path(), "    - host: " + server.host() + "\n      port: \"" +
                                                        server.portText() +
                                                        "\"\n      protocol: http\n      username: alice\n"
                                                        "      password: pw-alice\n      api_version: v1\n"));
    // git finds the tool's helper as git-credential-qel on the search path.
    sandbox.link("git-credential-qel");
    // The sandbox's folder goes first so that its link is found before any other, and the previous
    // search path stays behind it for the shell and git.
    sandbox.setEnv("PATH", sandbox.path("bin") + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin"));
  }

  CorvanServer server;
};

TEST_F(PluginInstall, ClonesThroughTheToolsCredentialsIntoThePluginRoot) {
  std::string url = server.repoUrl("tools/lint");
  ProcessResult first = qel({"install", url}, sandbox.home());
  ASSERT_EQ(first.status, 0) << first;
  EXPECT_TRUE(platform::isExecutable(plugin("lint") + "/pre-commit"));
  // One request made as alice is enough, since git may first ask without credentials and repeat
  // the request after being refused. The user agent, in contrast, is checked on each git request.
  bool authenticated = false;
  for (const auto& request : server.requests()) {
    if (request["kind"] != "git") continue;
    EXPECT_EQ(request["user_agent"], std::string("qel/") + meta::Release) << request;
    authenticated = authenticated || request["account"] == "alice";
  }
  EXPECT_TRUE(authenticated);
  // Installing does not enable: the plugin is listed without the mark even inside the work
  // repository.
  EXPECT_EQ(qel({"list"}).out, "lint\n");

  ProcessResult again = qel({"install", url});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "plugin already installed\n");
  // The bare clone made by the fixture is not in this count, as it does not go through the
  // recorder.
  EXPECT_EQ(cloneCalls(), 1u) << "nothing is cloned the second time";

  ProcessResult renamed = qel({"install", "--name", "tools", url});
  ASSERT_EQ(renamed.status, 0) << renamed;
  EXPECT_TRUE(platform::isExecutable(plugin("tools") + "/pre-commit"));
  EXPECT_EQ(qel({"list"}).out, "lint\ntools\n");
}

TEST_F(PluginInstall, TheURLIsNeverTakenForAnOptionOfGits) {
  // Without "--" git would read this as -u (its upload-pack program) and clone the folder.
  const std::string url = "-utouch:owned/lint.git";
  // This "--" is for the tool's own argument parser. The one expected in the recorded call below
  // must be added by the tool itself.
  ProcessResult dashed = qel({"install", "--", url});
  EXPECT_NE(dashed.status, 0) << dashed;
  auto clones = recorder.callsOf("clone");
  ASSERT_EQ(clones.size(), 1u);
  EXPECT_EQ(clones[0], (std::vector<std::string>{"clone", "--", url, plugin("lint")}));
  EXPECT_FALSE(platform::exists(plugin("lint")));

  ProcessResult named = qel({"install", "--name", "lint\nperf", server.repoUrl("tools/lint")});
  EXPECT_EQ(named.status, 1) << named;
  EXPECT_EQ(named.out, "invalid plugin name \"lint\\nperf\"\n");
  // Still the one clone from the dashed address, so the bad name was refused before git was
  // started.
  EXPECT_EQ(recorder.callsOf("clone").size(), 1u);
}

TEST_F(PluginInstall, AFailedCloneEndsWithGitsStatusAndInstallsNothing) {
  ProcessResult missing = qel({"install", server.repoUrl("tools/nothing")});
  EXPECT_EQ(missing.status, 1) << missing;
  // The tool ends with 1 and gives git's own status in its message.
  EXPECT_THAT(missing.out, HasSubstr("exit status"));
  EXPECT_FALSE(platform::exists(plugin("nothing")));
  EXPECT_THAT(missing.err, Not(HasSubstr("pw-alice")));
}

}  // namespace
}  // namespace qel::testing
