// Reading the configuration file: defaults, leniency, errors and the missing file.
#include <gtest/gtest.h>

#include "config/config.hpp"
#include "home_fixture.hpp"
#include "log/log.hpp"
#include "support/scoped_env.hpp"

namespace qel::config {
namespace {

// Adds nothing to HomeFixture. The tests write the file with writeConfig and read it back either
// through Parse, which finds the path itself, or through ParseFile with configPath().
class ParseTest : public HomeFixture {};

TEST_F(ParseTest, EmptyOrCommentOnlyFileGivesDefaults) {
  // An empty text, a lone comment and a bare document marker all hold no map. They must count as
  // an empty configuration, unlike "just text" in the error cases below, which is refused.
  for (const std::string text : {"", "# nothing yet\n", "---\n"}) {
    writeConfig(text);
    auto config = Parse();
    ASSERT_TRUE(config.has_value()) << config.error().message();
    EXPECT_FALSE(config->Debug);
    EXPECT_EQ(config->Git.Path, "");
    EXPECT_TRUE(config->Remotes.empty());
    EXPECT_TRUE(config->Plugins.empty());
    EXPECT_FALSE(config->Update.Disabled);
  }
}

TEST_F(ParseTest, UnknownKeysAreIgnoredAndMissingKeysAreEmpty) {
  writeConfig(
      "colour: auto\n"
      "git:\n"
      "  path: /opt/git/bin/git\n"
      "  flavour: vanilla\n"
      "remotes:\n"
      "  - host: h.example\n"
      "    token: nope\n"
      "  -\n"
      "plugins:\n"
      "  lint:\n"
      "    enabled: true\n"
      "  perf:\n"
      "update: {}\n"
      "extra: [1, 2, {a: b}]\n");
  auto config = ParseFile(configPath());
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->Git.Path, "/opt/git/bin/git");
  ASSERT_EQ(config->Remotes.size(), 2u);
  EXPECT_EQ(config->Remotes[0], (RemoteConfig{"h.example", "", "", "", "", "", {}}));
  // The bare dash is a null list item. It still takes a place in the list, as an entry with all
  // fields at their defaults.
  EXPECT_EQ(config->Remotes[1], RemoteConfig{});
  // The unknown "enabled" key leaves lint equal to a default Plugin, and perf is kept although its
  // value is null.
  EXPECT_EQ(config->Plugins, (std::map<std::string, Plugin>{{"lint", {}}, {"perf", {}}}));
  EXPECT_FALSE(config->Update.Disabled);
}

TEST_F(ParseTest, ScalarsOfAnyTypeReadAsTextFields) {
  // YAML would take 8443 and 1234 for integers, but the fields are strings and keep the digits as
  // written.
  writeConfig("remotes:\n  - host: 10.0.0.1\n    port: 8443\n    password: 1234\n");
  auto config = ParseFile(configPath());
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->Remotes[0].Port, "8443");
  EXPECT_EQ(config->Remotes[0].Password, "1234");
}

TEST_F(ParseTest, BadContentIsAnUnmarshalError) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Line and column count from 1 and point at the value: in "debug: maybe" it starts at column 8.
  // A repeated key is reported at its second occurrence instead. A quoted "true" is a text and
  // never a boolean.
  const std::vector<Case> cases = {
      {"debug: maybe\n", "line 1, column 8: key \"debug\": cannot unmarshal a text into a boolean"},
      {"debug: \"true\"\n", "line 1, column 8: key \"debug\": cannot unmarshal a text into a boolean"},
      {"update:\n  disabled: [x]\n", "line 2, column 13: key \"disabled\": cannot unmarshal a list into a boolean"},
      {"remotes: hunter2\n", "line 1, column 10: key \"remotes\": cannot unmarshal a text into a list"},
      {"remotes:\n  - host: [a]\n", "line 2, column 11: key \"host\": cannot unmarshal a list into a text"},
      {"plugins: [lint]\n", "line 1, column 10: key \"plugins\": cannot unmarshal a list into a map"},
      {"plugins:\n  lint:\n    settings: on\n", "line 3, column 15: key \"settings\": cannot unmarshal a text into a map"},
      {"just text\n", "line 1, column 1: cannot unmarshal a text into a map"},
      {"debug: true\ndebug: false\n", "line 2, column 1: key \"debug\" already defined"},
      {"git: {path: [\n", "line 2, column 1: did not find expected node content while parsing a flow node"},
  };
  for (const auto& c : cases) {
    writeConfig(c.text);
    auto config = ParseFile(configPath());
    ASSERT_FALSE(config.has_value()) << c.text;
    EXPECT_EQ(config.error().message(), "unmarshal config file failed: " + c.message) << c.text;
  }
}

TEST_F(ParseTest, MissingFileWrapsTheSentinel) {
  auto config = Parse();
  ASSERT_FALSE(config.has_value());
  // The sentinel is still found beneath the wrapping, so a caller can tell a missing file from a
  // broken one while the message names the path.
  EXPECT_TRUE(config.error().is(ErrConfigFileNotFound));
  EXPECT_EQ(config.error().message(), "lookup config file " + configPath() + " failed: config file not found");
}

TEST_F(ParseTest, NoHomeFolderIsThePlatformError) {
  testsupport::ScopedEnv noHome(std::string(platform::kHomeVariable), std::nullopt);
  auto config = Parse();
  ASSERT_FALSE(config.has_value());
  // Without a home folder there is no path to look up, so this must not pass for a missing file.
  EXPECT_FALSE(config.error().is(ErrConfigFileNotFound));
}

TEST_F(ParseTest, DebugLowersTheLoggerLevel) {
  log::Level saved = log::logger().level();
  // The level is fixed at Info first, so that the result does not depend on what ran before.
  // Parsing "debug: false" leaves it alone, and only "debug: true" changes it.
  log::logger().setLevel(log::Level::Info);
  writeConfig("debug: false\n");
  ASSERT_TRUE(Parse().has_value());
  EXPECT_EQ(log::logger().level(), log::Level::Info);
  writeConfig("debug: true\n");
  ASSERT_TRUE(Parse().has_value());
  EXPECT_EQ(log::logger().level(), log::Level::Debug);
  log::logger().setLevel(saved);
}

}  // namespace
}  // namespace qel::config
