#include "plugin/declaration.hpp"

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

namespace qel::plugin {
namespace {

using nlohmann::json;

template <class T>
void takeJson(const json& record, const char* key, T& field) {
  auto found = record.find(key);
  if (found == record.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (found->is_boolean()) field = found->template get<bool>();
  } else {
    if (found->is_string()) field = found->template get<std::string>();
  }
}

// A scalar of the expected type, or the field stays as it was.
template <class T>
void takeYaml(const YAML::Node& record, const char* key, T& field) {
  try {
    YAML::Node value = record[key];
    if (value && value.IsScalar()) field = value.as<T>();
  } catch (const YAML::Exception&) {
  }
}

// The record's fields, each taken by take(key, field) when it has the right type.
template <class Take>
Setting decodeSetting(Take take) {
  Setting setting;
  take("key", setting.Key);
  take("default", setting.Default);
  take("required", setting.Required);
  take("desc", setting.Description);
  return setting;
}

}  // namespace

Config decodeJsonConfig(std::string_view text) {
  Config config;
  json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return config;
  auto settings = document.find("settings");
  if (settings == document.end() || !settings->is_array()) return config;
  for (const auto& record : *settings) {
    if (!record.is_object()) {
      config.Settings.emplace_back();
      continue;
    }
    config.Settings.push_back(decodeSetting([&](const char* key, auto& field) { takeJson(record, key, field); }));
  }
  return config;
}

Config decodeYamlConfig(std::string_view text) {
  Config config;
  try {
    YAML::Node document = YAML::Load(std::string(text));
    if (!document.IsMap()) return config;
    YAML::Node settings = document["settings"];
    if (!settings || !settings.IsSequence()) return config;
    for (const auto& record : settings) {
      if (!record.IsMap()) {
        config.Settings.emplace_back();
        continue;
      }
      config.Settings.push_back(decodeSetting([&](const char* key, auto& field) { takeYaml(record, key, field); }));
    }
  } catch (const YAML::Exception&) {
  }
  return config;
}

}  // namespace qel::plugin
