/*
 * Decodes a plugin's declared settings from JSON or YAML into the same Config. Each decoder finds
 * the "settings" list and hands its records to decodeSetting, which names the fields once and
 * leaves the reading to takeJson or takeYaml. Bad input raises no error: an unusable document or
 * list gives an empty Config, and an unusable field keeps its default.
 */
#include "plugin/declaration.hpp"

#include <nlohmann/json.hpp>

#include "config/yaml_tree.hpp"

namespace qel::plugin {
namespace {

using nlohmann::json;

// A missing key or a value of another type leaves the field alone. Unlike in YAML, a quoted "true"
// is not taken as a boolean here.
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

// A scalar of the expected type, or the field stays as it was. A boolean is read from the
// scalar's text, quoted or not.
template <class T>
void takeYaml(const config::YamlNode& record, const char* key, T& field) {
  const config::YamlNode* value = record.find(key);
  if (!value || !value->isScalar()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (auto flag = config::yamlBoolean(value->scalar)) field = *flag;
  } else {
    field = value->scalar;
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
  // The false turns exceptions off, so a syntax error comes back as a discarded value.
  json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return config;
  auto settings = document.find("settings");
  if (settings == document.end() || !settings->is_array()) return config;
  for (const auto& record : *settings) {
    if (!record.is_object()) {
      // A record that is no object still adds a default Setting, so Settings keeps the list's
      // length and positions.
      config.Settings.emplace_back();
      continue;
    }
    // The lambda is generic because decodeSetting passes it both text and boolean fields.
    config.Settings.push_back(decodeSetting([&](const char* key, auto& field) { takeJson(record, key, field); }));
  }
  return config;
}

Config decodeYamlConfig(std::string_view text) {
  Config config;
  auto tree = config::YamlTree::parse(text);
  if (!tree) return config;
  const config::YamlNode* settings = tree->root().find("settings");
  if (!settings || !settings->isSequence()) return config;
  for (const config::YamlNode* record : settings->children) {
    if (!record->isMap()) {
      config.Settings.emplace_back();
      continue;
    }
    config.Settings.push_back(decodeSetting([&](const char* key, auto& field) { takeYaml(*record, key, field); }));
  }
  return config;
}

}  // namespace qel::plugin
