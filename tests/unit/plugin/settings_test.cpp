// Storing plugin settings from name=value arguments and listing their effective values.
#include <gtest/gtest.h>

#include "plugin/settings.hpp"
#include "unit/plugin/plugin_fixture.hpp"

namespace qel::plugin {
namespace {

class Settings : public PluginFixture {
 protected:
  Settings() {
    script("lint", "pre-commit", "exit 0");
    file("lint", "plugin.json",
         R"({"settings":[{"key":"level","default":"low","required":true,"desc":"how strict"},)"
         R"({"key":"mode","desc":"speed"},{"key":"x"}]})");
    script("bare", "pre-commit", "exit 0");
  }
  Manager manager() const { return NewManager(streams()).value_or(Manager{}); }
  base::Status set(std::vector<std::string> args) { return SetConfig(manager(), cfg_, args); }
  std::map<std::string, config::Value> stored(const std::string& plugin) const {
    auto parsed = config::Parse();
    EXPECT_TRUE(parsed.has_value());
    if (!parsed || parsed->Plugins.count(plugin) == 0) return {};
    return parsed->Plugins.at(plugin).Settings;
  }
  std::string list(const std::string& plugin) {
    platform::BufferStream printed;
    EXPECT_TRUE(ListConfig(plugin, manager(), cfg_, printed).has_value());
    return printed.data();
  }
};

TEST_F(Settings, StoresNamedValuesWhereverThePluginNameStands) {
  for (auto args : {std::vector<std::string>{"lint", "level=high", "mode=fast"},
                    std::vector<std::string>{"level=high", "lint", "mode=fast"},
                    std::vector<std::string>{"level=low", "mode=fast", "level=high", "lint"}}) {
    cfg_.Plugins.clear();
    ASSERT_TRUE(set(args).has_value()) << args[0];
    EXPECT_EQ(stored("lint"), (std::map<std::string, config::Value>{{"level", "high"}, {"mode", "fast"}}));
  }
}

TEST_F(Settings, ValueIsEverythingAfterTheFirstEqualsSignAndOthersAreKept) {
  ASSERT_TRUE(set({"lint", "level=high", "mode=slow"}).has_value());
  ASSERT_TRUE(set({"lint", "x=1=2", "level="}).has_value());
  EXPECT_EQ(stored("lint"), (std::map<std::string, config::Value>{{"level", ""}, {"mode", "slow"}, {"x", "1=2"}}));
}

TEST_F(Settings, RefusalsStoreNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"lint", "other"}, "only one plugin name can be specified"},
      {{"level=high", "mode=x"}, "no plugin name specified"},
      {{"ghost", "level=high"}, "plugin ghost does not exist"},
      {{"lint", "level=high", "zeta=1", "alpha=2"}, "those settings are not allowed in this plugin: [alpha zeta]"},
      {{"bare", "level=high"}, "those settings are not allowed in this plugin: [level]"},
  };
  for (const auto& c : cases) {
    auto status = set(c.args);
    ASSERT_FALSE(status.has_value()) << c.error;
    EXPECT_EQ(status.error().message(), c.error);
  }
  EXPECT_FALSE(platform::exists(home_.join(".qel.yaml")));
  EXPECT_TRUE(cfg_.Plugins.empty());
}

TEST_F(Settings, ListingShowsDefaultsUntilSetAndOnlyDeclaredNames) {
  EXPECT_EQ(list("lint"), "level=low\trequired=true\thow strict\nmode=\trequired=false\tspeed\nx=\trequired=false\t\n");
  cfg_.Plugins["lint"].Settings = {{"level", ""}, {"undeclared", "u"}, {"mode", config::Value::scalar("8443")},
                                    {"x", config::Value::scalar("true")}};
  EXPECT_EQ(list("lint"), "level=\trequired=true\thow strict\nmode=8443\trequired=false\tspeed\nx=true\trequired=false\t\n");
  EXPECT_EQ(list("bare"), "");
}

}  // namespace
}  // namespace qel::plugin
