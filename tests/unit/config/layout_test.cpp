// The exact text of the configuration file and how every kind of value survives a save
// and a parse.
#include <gtest/gtest.h>

#include "config/config.hpp"
#include "home_fixture.hpp"

namespace qel::config {
namespace {

// Builds Config objects in memory or writes YAML by hand, sends them through Save or SaveFile and
// ParseFile, and compares both the bytes on disk and the parsed fields. Checking both sides
// matters because a writer and a parser that share a mistake would still agree with each other.
// The thread through the cases is the split between a text, Value("8443"), and a plain scalar,
// Value::scalar("8443"), which look alike in memory but differ by their quotes in the file. The
// tests share the file at configPath(), so a save has to come before the read or parse that checks
// it.
class LayoutTest : public HomeFixture {};

Config fullConfig() {
  Config config;
  config.Debug = true;
  config.Git.Path = "/usr/bin/git";
  config.Remotes.push_back({"corvan.example.com", "", "https", "alice", "s3cret: *x", "v2", {}});
  // The empty password is a case of its own: it is written as "" where the first remote's shows
  // the protected form.
  config.Remotes.push_back({"10.0.0.7", "8443", "http", "bob", "", "", {}});
  // Added before "lint" yet expected after it, so the written order must not depend on the order
  // of insertion. Having no settings, it also covers "settings: {}".
  config.Plugins["perf"] = Plugin{};
  // The entries are deliberately out of key order, inside "nested" too, while the expected text
  // has them sorted. Lists keep their order, as "tags" shows.
  config.Plugins["lint"].Settings = {
      {"mode", Value("fast")},
      {"level", Value("")},
      {"port", Value("8443")},
      {"count", Value::scalar("3")},
      {"strict", Value::scalar("true")},
      {"empty", Value()},
      {"tags", Value::list({Value("a"), Value::scalar("2"), Value::list({}), Value::map({{"k", Value("v")}})})},
      {"nested", Value::map({{"z", Value("last")}, {"a", Value::list({Value("x"), Value("y")})}})},
      {"none", Value::map({})},
  };
  config.Update.Disabled = true;
  return config;
}

TEST_F(LayoutTest, FullConfigurationIsWrittenByteForByte) {
  Config config = fullConfig();
  ASSERT_TRUE(config.Save().has_value());
  // The quotes carry the type: "8443" is quoted because it is a text, while the scalar 3 stands
  // bare. The text y is quoted and x is not, since YAML 1.1 readers may take a bare y for a
  // boolean.
  EXPECT_EQ(maskProtected(readConfig()),
            "debug: true\n"
            "git:\n"
            "    path: /usr/bin/git\n"
            "remotes:\n"
            "    - host: corvan.example.com\n"
            "      port: \"\"\n"
            "      protocol: https\n"
            "      username: alice\n"
            "      password: <protected>\n"
            "      api_version: v2\n"
            "    - host: 10.0.0.7\n"
            "      port: \"8443\"\n"
            "      protocol: http\n"
            "      username: bob\n"
            "      password: \"\"\n"
            "      api_version: \"\"\n"
            "plugins:\n"
            "    lint:\n"
            "        settings:\n"
            "            count: 3\n"
            "            empty: null\n"
            "            level: \"\"\n"
            "            mode: fast\n"
            "            nested:\n"
            "                a:\n"
            "                    - x\n"
            "                    - \"y\"\n"
            "                z: last\n"
            "            none: {}\n"
            "            port: \"8443\"\n"
            "            strict: true\n"
            "            tags:\n"
            "                - a\n"
            "                - 2\n"
            "                - []\n"
            "                - k: v\n"
            "    perf:\n"
            "        settings: {}\n"
            "update:\n"
            "    disabled: true\n");

  auto parsed = ParseFile(configPath());
  // Must stop the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_TRUE(parsed->Debug);
  EXPECT_EQ(parsed->Git.Path, config.Git.Path);
  EXPECT_EQ(parsed->Remotes, config.Remotes);
  EXPECT_EQ(parsed->Plugins, config.Plugins);
  EXPECT_TRUE(parsed->Update.Disabled);
}

TEST_F(LayoutTest, EmptyConfigurationWritesEveryKey) {
  Config config;
  ASSERT_TRUE(config.Save().has_value());
  // Unset fields still appear with their defaults, and empty collections take the inline forms []
  // and {}.
  EXPECT_EQ(readConfig(),
            "debug: false\n"
            "git:\n"
            "    path: \"\"\n"
            "remotes: []\n"
            "plugins: {}\n"
            "update:\n"
            "    disabled: false\n");
}

// Texts that a careless writer would turn into another value, another type or broken
// YAML: each must come back as exactly the same text wherever a text is stored.
TEST_F(LayoutTest, AwkwardTextsReadBackUnchanged) {
  const std::vector<std::string> texts = {
      "", "8443", "-1", "1.5", "1e3", "0x1F", "0o17", ".inf", ".NaN", "2024-01-02", "1:30",
      "true", "False", "yes", "off", "y", "N", "null", "~", "<<", "=",
      "a: b", "a #b", "x:", ":x", "?", "? x", "- x", "-x", "--- x", "...",
      "*star", "&anchor", "!tag", "|pipe", ">fold", "'single'", "\"double\"", "%p", "@at", "`tick",
      "[a]", "{a}", "a, b", "#c", " lead", "trail ", "tab\tinside", "line\nbreak", "cr\rx", "\x01\x7f",
      "back\\slash", "C:\\Program Files\\Git\\cmd\\git.exe", "caf\xC3\xA9", "nel\xC2\x85x", "ls\xE2\x80\xA8x",
  };
  Config config;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    // Puts the text in each string field passed here except the password, which stays empty.
    config.Remotes.push_back({text, text, text, text, "", text, {}});
    // Here the text is a key at two levels as well as a value, so the quoting of keys is tested
    // too, the empty key included.
    config.Plugins[text].Settings[text] = Value(text);
    // Counting from 100 gives each text its own three-digit key: "8443", at index 1, is stored
    // under "101".
    config.Plugins["all"].Settings[std::to_string(100 + i)] = Value(text);
  }
  ASSERT_TRUE(config.SaveFile(configPath()).has_value());
  auto parsed = ParseFile(configPath());
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  // Guards the indexing below, which would run past the end if a remote were lost.
  ASSERT_EQ(parsed->Remotes.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(parsed->Remotes[i], config.Remotes[i]) << i;
    // Looking up a missing plugin with [] yields an empty one, so a key changed on the way shows
    // up as a mismatch with the single setting stored above.
    EXPECT_EQ(parsed->Plugins[texts[i]], config.Plugins[texts[i]]) << i;
  }
  EXPECT_EQ(parsed->Plugins["all"], config.Plugins["all"]);
}

TEST_F(LayoutTest, HandWrittenValuesKeepTheirKindAndForm) {
  writeConfig(
      "plugins:\n"
      "  lint:\n"
      "    settings:\n"
      "      port: 8443\n"
      "      quoted: '8443'\n"
      "      flag: yes\n"
      "      level: high\n"
      "      blank:\n"
      "      tilde: ~\n"
      "      tagged: !!str 12\n"
      "      block: |\n"
      "        two\n"
      "        lines\n"
      "      list: [1, b]\n"
      "      map: {k: 1}\n");
  auto parsed = ParseFile(configPath());
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const auto& settings = parsed->Plugins["lint"].Settings;
  EXPECT_EQ(settings.at("port"), Value::scalar("8443"));
  EXPECT_EQ(settings.at("quoted"), Value("8443"));
  // Both yes and high are unquoted in the file, but yes is kept as a scalar with its spelling, not
  // turned into true, while high is an ordinary text.
  EXPECT_EQ(settings.at("flag"), Value::scalar("yes"));
  EXPECT_EQ(settings.at("level"), Value("high"));
  EXPECT_EQ(settings.at("blank"), Value());
  EXPECT_EQ(settings.at("tilde"), Value());
  // The !!str tag makes 12 a text, which is why the save below writes it in quotes.
  EXPECT_EQ(settings.at("tagged"), Value("12"));
  EXPECT_EQ(settings.at("block"), Value("two\nlines\n"));
  EXPECT_EQ(settings.at("list"), Value::list({Value::scalar("1"), Value("b")}));
  EXPECT_EQ(settings.at("map"), Value::map({{"k", Value::scalar("1")}}));

  // Saving over the hand-written file shows what is kept and what is normalised: yes stays yes,
  // but blank and ~ both become null, the block text becomes one escaped line, and inline
  // collections are spread over lines.
  ASSERT_TRUE(parsed->SaveFile(configPath()).has_value());
  EXPECT_EQ(readConfig(),
            "debug: false\n"
            "git:\n"
            "    path: \"\"\n"
            "remotes: []\n"
            "plugins:\n"
            "    lint:\n"
            "        settings:\n"
            "            blank: null\n"
            "            block: \"two\\nlines\\n\"\n"
            "            flag: yes\n"
            "            level: high\n"
            "            list:\n"
            "                - 1\n"
            "                - b\n"
            "            map:\n"
            "                k: 1\n"
            "            port: 8443\n"
            "            quoted: \"8443\"\n"
            "            tagged: \"12\"\n"
            "            tilde: null\n"
            "update:\n"
            "    disabled: false\n");
}

}  // namespace
}  // namespace qel::config
