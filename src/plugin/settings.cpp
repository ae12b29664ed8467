/*
 * Stores and lists plugin settings. SetConfig parses the arguments, looks the plugin up, compares
 * the names with its declaration, and only then edits the configuration and saves it, so a refused
 * call leaves cfg untouched. ListConfig starts from the declared settings, so configured values
 * with no declaration are not shown.
 */
#include "plugin/settings.hpp"

#include <map>

#include <fmt/format.h>

#include "log/log.hpp"
#include "plugin/install.hpp"

namespace qel::plugin {
namespace {

struct SetArguments {
  std::string plugin;
  std::map<std::string, std::string> settings;
};

base::Result<SetArguments> parseSetArguments(const std::vector<std::string>& args) {
  SetArguments parsed;
  bool named = false;
  for (const auto& arg : args) {
    // Splits at the first "=": "url=a=b" sets url to "a=b". A name given twice keeps its last
    // value.
    size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      parsed.settings[arg.substr(0, equals)] = arg.substr(equals + 1);
      continue;
    }
    // A flag, not a test for empty text: an empty argument also counts as the name, and CheckName
    // then refuses it.
    if (named) return base::fail("only one plugin name can be specified");
    parsed.plugin = arg;
    named = true;
  }
  if (!named) return base::fail("no plugin name specified");
  return parsed;
}

}  // namespace

base::Status SetConfig(const Manager& manager, config::Config& cfg, const std::vector<std::string>& args) {
  TRY_ASSIGN(SetArguments parsed, parseSetArguments(args));
  TRY(CheckName(parsed.plugin));
  auto plugin = manager.Get(parsed.plugin);
  if (!plugin) return base::fail(fmt::format("plugin {} does not exist", parsed.plugin));
  const auto declared = plugin->Settings();
  std::vector<std::string> undeclared;
  for (const auto& [name, value] : parsed.settings) {
    if (declared.count(name) == 0) undeclared.push_back(name);
  }
  if (!undeclared.empty()) {
    return base::fail(fmt::format("those settings are not allowed in this plugin: {}", log::formatList(undeclared)));
  }
  // Creates the entry when absent, even if no settings were given; stored values not named here
  // are kept.
  auto& entry = cfg.Plugins[parsed.plugin];
  for (const auto& [name, value] : parsed.settings) entry.Settings[name] = config::Value(value);
  return cfg.Save();
}

base::Status ListConfig(const std::string& name, const Manager& manager, const config::Config& cfg,
                        platform::OutputStream& out) {
  auto plugin = manager.Get(name);
  if (!plugin) return base::ok();
  auto entry = cfg.Plugins.find(name);
  for (const auto& [key, setting] : plugin->Settings()) {
    std::string value = setting.Default;
    if (entry != cfg.Plugins.end()) {
      auto configured = entry->second.Settings.find(key);
      if (configured != entry->second.Settings.end()) value = configured->second.str();
    }
    out.write(fmt::format("{}={}\trequired={}\t{}\n", key, value, setting.Required, setting.Description));
  }
  return base::ok();
}

}  // namespace qel::plugin
