// Finding and classifying installed plugins, their hooks and their declarations.
#include <gtest/gtest.h>

#include "plugin/manager.hpp"
#include "plugin/plugin.hpp"
#include "support/log_capture.hpp"
#include "unit/plugin/plugin_fixture.hpp"

namespace qel::plugin {
namespace {

using Discovery = PluginFixture;

// Entries are taken in byte order, and the first file that decides wins: one named like the folder
// makes a binary plugin, one named like a known hook makes a script plugin. In `lint` the file
// lint sorts before pre-commit, so it is binary; in `zeta` pre-push sorts before zeta, so it is a
// script. Other files are passed over.
TEST_F(Discovery, ClassifiesByTheFirstDecidingEntryInNameOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    PluginType type;
  };
  const Case cases[] = {
      {"lint", {"lint", "pre-commit"}, {}, PluginType::Binary},    // lint sorts first
      {"zeta", {"pre-push", "zeta"}, {}, PluginType::Script},      // pre-push sorts first
      {"notes", {"readme.txt"}, {}, PluginType::None},
      {"sub", {}, {"sub"}, PluginType::None},                      // a folder never decides
      {"deep", {"deep"}, {"aaa", "pre-commit"}, PluginType::Binary},
      {"Case", {"case", "PRE-commit"}, {}, PluginType::None},      // byte-exact names
      {"empty", {}, {}, PluginType::None},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::makeDirs(folder(c.name)).has_value());
    for (const auto& f : c.files) file(c.name, f, "x");
    for (const auto& d : c.folders) ASSERT_TRUE(platform::makeDirs(platform::joinPath(folder(c.name), d)).has_value());
    EXPECT_EQ(detectPluginType(folder(c.name)), c.type) << c.name;
  }
  // A folder that does not exist gives None, just as an empty one does, and no error.
  EXPECT_EQ(detectPluginType(folder("missing")), PluginType::None);
}

TEST_F(Discovery, ManagerKeepsPluginsAndSkipsEverythingElseSilently) {
  // Capturing from Info upwards leaves out the debug lines of discovery, so the empty log at the
  // end means that skipped entries cause no message a user would see.
  testsupport::LogCapture log(log::Level::Info);
  script("lint", "lint", "echo pre-commit");
  script("perf", "pre-push", "exit 0");
  file("notes", "readme.txt", "x");
  ASSERT_TRUE(platform::makeDirs(root()).has_value());
  ASSERT_TRUE(platform::writeFile(platform::joinPath(root(), "stray-file"), "x").has_value());

  auto manager = NewManager(streams());
  ASSERT_TRUE(manager.has_value()) << manager.error().message();
  EXPECT_EQ(manager->List(), (std::vector<std::string>{"lint", "perf"}));
  EXPECT_TRUE(manager->Exist("lint"));
  EXPECT_FALSE(manager->Exist("notes"));
  // An unknown name gives a null pointer, so callers must check the result or ask Exist first.
  EXPECT_EQ(manager->Get("notes"), nullptr);
  EXPECT_EQ(manager->Get("lint")->Name(), "lint");
  EXPECT_EQ(log.text(), "");
}

TEST_F(Discovery, CreatesAMissingRootAndFailsWhenItCannotBeOne) {
  auto manager = NewManager(streams());
  ASSERT_TRUE(manager.has_value());
  EXPECT_TRUE(manager->List().empty());
  EXPECT_TRUE(platform::isDirectory(root()));

  // With a plain file in its place the root can be neither read nor created as a folder, and that
  // fails the whole manager.
  ASSERT_TRUE(platform::removeAll(root()).has_value());
  ASSERT_TRUE(platform::writeFile(root(), "not a folder").has_value());
  EXPECT_FALSE(NewManager(streams()).has_value());
}

TEST_F(Discovery, BinaryListingIsTakenVerbatimAndOnlyFromASuccessfulRun) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<HookMethod> methods;
  };
  // The output is split at newlines. Blank lines go, but duplicates, unknown names and a last line
  // without a newline stay, so `plain` yields four methods. A carriage return remains part of the
  // name. A non-zero exit discards everything printed, as `fails` shows, and `args` succeeds only
  // if the plugin receives the single argument list-method.
  const Case cases[] = {
      {"plain", "printf 'pre-commit\\n\\npre-push\\ncustom\\npre-push'", {"pre-commit", "pre-push", "custom", "pre-push"}},
      {"crlf", "printf 'pre-commit\\r\\n'", {"pre-commit\r"}},
      {"fails", "echo pre-commit; exit 1", {}},
      {"noisy", "echo pre-push; echo chatter >&2", {"pre-push"}},
      {"args", "[ \"$#\" = 1 ] && [ \"$1\" = list-method ] && echo init", {"init"}},
  };
  for (const auto& c : cases) {
    script(c.name, c.name, c.body);
    auto plugin = NewBinaryPlugin(folder(c.name), streams());
    EXPECT_EQ(plugin->Methods(), c.methods) << c.name;
    EXPECT_EQ(plugin->binaryPath(), platform::joinPath(folder(c.name), c.name));
  }
  // The stored name is `pre-commit` plus a carriage return, so the lookup by exact name misses and
  // this plugin would not serve the hook.
  EXPECT_FALSE(NewBinaryPlugin(folder("crlf"), streams())->ExistMethod("pre-commit"));
  EXPECT_EQ(err(), "") << "the listing's error output is not shown";
}

TEST_F(Discovery, ScriptHooksNeedAnExecuteBitAndKeepTheirFixedOrder) {
  script("s", "init", "exit 0", 0701);                 // other's execute bit alone counts
  script("s", "pre-push", "exit 0", 0710);
  script("s", "pre-commit", "exit 0", 0644);           // no execute bit
  script("s", "pre-rebase", "exit 0");                 // not a hook the tool knows
  // init was created first and also sorts first by name, yet it comes last: the order is the
  // tool's own, neither that of the folder nor the alphabet.
  EXPECT_EQ(NewScriptPlugin(folder("s"), streams())->Methods(), (std::vector<HookMethod>{"pre-push", "init"}));

  script("t", "pre-push", "exit 0");
  // A folder whose execute bits are set passes as a hook here, whereas detectPluginType never lets
  // a folder decide.
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(folder("t"), "pre-commit"), 0755).has_value());
  EXPECT_EQ(NewScriptPlugin(folder("t"), streams())->Methods(), (std::vector<HookMethod>{"pre-commit", "pre-push"}));
  EXPECT_FALSE(existExecutableHook("init", folder("t")));
}

TEST_F(Discovery, DeclarationPrefersJsonAndIsReadLeniently) {
  const std::string yaml = "settings:\n  - key: fromyaml\n    required: true\n";
  struct Case {
    const char* name;
    const char* json;  // null: no plugin.json
    const char* yaml;  // null: no plugin.yaml
    bool declared;
    std::vector<std::string> keys;
  };
  // The presence of plugin.json settles the choice, not whether it parses: `badjson` counts as
  // declared but has no settings, and its valid YAML is not used instead. `extra` shows that an
  // unknown field or one of the wrong type does not spoil the rest of the declaration.
  const Case cases[] = {
      {"both", R"({"settings":[{"key":"fromjson"}]})", yaml.c_str(), true, {"fromjson"}},
      {"badjson", "{not json", yaml.c_str(), true, {}},
      {"yamlonly", nullptr, yaml.c_str(), true, {"fromyaml"}},
      {"badyaml", nullptr, "settings: [unclosed", true, {}},
      {"none", nullptr, nullptr, false, {}},
      {"extra", R"({"other":1,"settings":[{"key":"a","desc":7},{"key":"b","required":"yes"}]})", nullptr, true, {"a", "b"}},
  };
  for (const auto& c : cases) {
    script(c.name, "pre-commit", "exit 0");
    if (c.json) file(c.name, "plugin.json", c.json);
    if (c.yaml) file(c.name, "plugin.yaml", c.yaml);
    auto plugin = NewScriptPlugin(folder(c.name), streams());
    EXPECT_EQ(plugin->config().has_value(), c.declared) << c.name;
    std::vector<std::string> keys;
    for (const auto& [key, setting] : plugin->Settings()) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
  auto extra = NewScriptPlugin(folder("extra"), streams())->Settings();
  EXPECT_EQ(extra["a"].Description, "") << "a field of the wrong type stays empty";
  // The text "yes" is not a boolean, so the field keeps its default of false.
  EXPECT_FALSE(extra["b"].Required);
}

TEST_F(Discovery, SettingsFieldsAndALaterDeclarationOfAKeyWins) {
  script("p", "pre-commit", "exit 0");
  file("p", "plugin.yaml",
       "settings:\n"
       "  - key: level\n    default: low\n    required: true\n    desc: how strict\n"
       "  - key: mode\n    default: fast\n"
       "  - key: level\n    default: high\n    desc: second\n");
  auto settings = NewScriptPlugin(folder("p"), streams())->Settings();
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings["level"].Default, "high");
  EXPECT_EQ(settings["level"].Description, "second");
  // The later declaration replaces the earlier one as a whole. Fields are not merged, so the
  // `required: true` of the first level entry is gone.
  EXPECT_FALSE(settings["level"].Required);
  EXPECT_EQ(settings["mode"].Default, "fast");
}

TEST_F(Discovery, RequiredSettingsCheck) {
  script("p", "pre-commit", "exit 0");
  file("p", "plugin.json",
       R"({"settings":[{"key":"B","required":true,"default":"d"},{"key":"opt"},{"key":"A","required":true}]})");
  auto plugin = NewScriptPlugin(folder("p"), streams());
  auto entry = [](std::map<std::string, config::Value> settings) { return config::Plugin{std::move(settings)}; };
  struct Case {
    const char* what;
    std::optional<config::Plugin> entry;
    std::string error;  // empty: passes
  };
  // Missing names are listed in the order of declaration, B before A. B's declared default does
  // not satisfy the requirement. An empty text or a null counts as missing, while the scalars 0
  // and false count as set.
  const Case cases[] = {
      {"no entry", std::nullopt, "plugin 'p' requires settings: [B A]"},
      {"both set", entry({{"A", "1"}, {"B", "2"}}), ""},
      {"one empty", entry({{"A", "1"}, {"B", ""}}), "plugin 'p' requires settings: [B]"},
      {"only others", entry({{"opt", "x"}}), "plugin 'p' requires settings: [B A]"},
      {"non-text values count", entry({{"A", config::Value::scalar("0")}, {"B", config::Value::scalar("false")}}), ""},
      {"null counts as missing", entry({{"A", config::Value()}, {"B", "x"}}), "plugin 'p' requires settings: [A]"},
  };
  for (const auto& c : cases) {
    // A null pointer stands for a plugin without any entry in the configuration, which is not the
    // same as an entry lacking the keys, though both fail alike.
    auto status = plugin->Validate(c.entry ? &*c.entry : nullptr);
    EXPECT_EQ(status ? "" : status.error().message(), c.error) << c.what;
  }
  script("bare", "pre-commit", "exit 0");
  // Without a declaration nothing is required, so even a missing entry passes.
  EXPECT_TRUE(NewScriptPlugin(folder("bare"), streams())->Validate(nullptr).has_value());
}

TEST_F(Discovery, DebugLinesTellWhatWasFound) {
  // Captures without raising the level, since the lines looked for are debug output.
  testsupport::LogCapture log;
  script("bin", "bin", "echo pre-commit");
  script("scr", "pre-push", "exit 0");
  ASSERT_TRUE(NewManager(streams()).has_value());
  for (const char* line : {"find plugin directory bin", "find binary plugin bin", "plugin bin has methods: [pre-commit]",
                           "find script plugin scr", "plugin scr has methods: [pre-push]"}) {
    // Looks for each line as a substring, so neither the order of the lines nor other text around
    // them matters.
    EXPECT_NE(log.text().find(line), std::string::npos) << line << "\n" << log.text();
  }
  EXPECT_NE(log.text().find("find hook file path: " + platform::joinPath(folder("scr"), "pre-push")), std::string::npos);
}

}  // namespace
}  // namespace qel::plugin
