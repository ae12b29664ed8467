// The reader of the configuration file. yaml-cpp's exceptions stop here and become errors.
#include <functional>
#include <set>

#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

#include "config/codec.hpp"
#include "config/yaml_text.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::config {
namespace {

using base::Status;

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";

std::string kindName(const YAML::Node& node) {
  if (node.IsSequence()) return "a list";
  if (node.IsMap()) return "a map";
  return "a text";
}

std::string position(const YAML::Node& node) {
  YAML::Mark mark = node.Mark();
  if (mark.is_null()) return "";
  return fmt::format("line {}, column {}: ", mark.line + 1, mark.column + 1);
}

// The value itself is left out of the message: it could be a secret in the wrong place.
base::Error kindError(const YAML::Node& node, std::string_view key, std::string_view wanted) {
  std::string keyPart = key.empty() ? std::string() : fmt::format("key \"{}\": ", key);
  return base::Error(fmt::format("{}{}cannot unmarshal {} into {}", position(node), keyPart, kindName(node), wanted));
}

using EntryVisitor = std::function<Status(const std::string& key, const YAML::Node& value)>;

// Visits the entries of a map in file order; an absent or empty value is an empty map.
Status forEachEntry(const YAML::Node& node, std::string_view key, const EntryVisitor& visit) {
  if (!node || node.IsNull()) return base::ok();
  if (!node.IsMap()) return base::fail(kindError(node, key, "a map"));
  std::set<std::string> seen;
  for (const auto& entry : node) {
    if (!entry.first.IsScalar()) return base::fail(kindError(entry.first, key, "a map key"));
    const std::string& name = entry.first.Scalar();
    if (!seen.insert(name).second) {
      return base::fail(fmt::format("{}key \"{}\" already defined", position(entry.first), name));
    }
    TRY(visit(name, entry.second));
  }
  return base::ok();
}

base::Result<std::string> decodeText(const YAML::Node& node, std::string_view key) {
  if (!node || node.IsNull()) return std::string();
  if (!node.IsScalar()) return base::fail(kindError(node, key, "a text"));
  return node.Scalar();
}

base::Result<bool> decodeBool(const YAML::Node& node, std::string_view key) {
  static const std::set<std::string> yes = {"y", "Y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"};
  static const std::set<std::string> no = {"n", "N", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"};
  if (!node || node.IsNull()) return false;
  // A quoted "true" is a text, not a boolean.
  if (node.IsScalar() && (node.Tag() == "?" || node.Tag() == kBoolTag)) {
    if (yes.count(node.Scalar())) return true;
    if (no.count(node.Scalar())) return false;
  }
  return base::fail(kindError(node, key, "a boolean"));
}

base::Result<Value> decodeValue(const YAML::Node& node, std::string_view key) {
  if (!node || node.IsNull()) return Value();
  if (node.IsScalar()) {
    const std::string& tag = node.Tag();
    if (tag == kNullTag) return Value();
    if (tag == "!" || tag == kStrTag) return Value(node.Scalar());
    if (tag == "?" && !resolvesToNonText(node.Scalar())) return Value(node.Scalar());
    return Value::scalar(node.Scalar());
  }
  if (node.IsSequence()) {
    std::vector<Value> items;
    for (const auto& item : node) {
      TRY_ASSIGN(auto value, decodeValue(item, key));
      items.push_back(std::move(value));
    }
    return Value::list(std::move(items));
  }
  std::map<std::string, Value> entries;
  TRY(forEachEntry(node, key, [&](const std::string& name, const YAML::Node& item) -> Status {
    TRY_ASSIGN(entries[name], decodeValue(item, name));
    return base::ok();
  }));
  return Value::map(std::move(entries));
}

// A marked password is turned back into the clear one. One that cannot be (the key is
// gone, or the file came from another account) is left empty with a warning, so that the
// user can still log in again; its stored form is kept and written back unchanged.
void readPassword(RemoteConfig& remote, const std::string& stored) {
  if (!platform::isProtected(stored)) {
    remote.Password = stored;
    return;
  }
  auto clear = platform::unprotectData(stored);
  if (clear) {
    remote.Password = *clear;
    remote.storedPassword = {*clear, stored};
    return;
  }
  log::warnf("cannot read the protected password of remote {}, log in again: {}", remote.UniqueKey(),
             clear.error().message());
  remote.storedPassword = {"", stored};
}

base::Result<RemoteConfig> decodeRemote(const YAML::Node& node) {
  RemoteConfig remote;
  std::string password;
  const std::map<std::string, std::string*> fields = {
      {"host", &remote.Host},         {"port", &remote.Port},         {"protocol", &remote.Protocol},
      {"username", &remote.Username}, {"password", &password},        {"api_version", &remote.ApiVersion}};
  TRY(forEachEntry(node, "remotes", [&](const std::string& key, const YAML::Node& value) -> Status {
    auto field = fields.find(key);
    if (field == fields.end()) return base::ok();
    TRY_ASSIGN(*field->second, decodeText(value, key));
    return base::ok();
  }));
  readPassword(remote, password);
  return remote;
}

Status decodeRemotes(const YAML::Node& node, std::vector<RemoteConfig>& remotes) {
  if (!node || node.IsNull()) return base::ok();
  if (!node.IsSequence()) return base::fail(kindError(node, "remotes", "a list"));
  for (const auto& item : node) {
    TRY_ASSIGN(auto remote, decodeRemote(item));
    remotes.push_back(std::move(remote));
  }
  return base::ok();
}

Status decodePlugins(const YAML::Node& node, std::map<std::string, Plugin>& plugins) {
  return forEachEntry(node, "plugins", [&](const std::string& name, const YAML::Node& value) -> Status {
    Plugin& plugin = plugins[name];
    return forEachEntry(value, name, [&](const std::string& key, const YAML::Node& field) -> Status {
      if (key != "settings") return base::ok();
      return forEachEntry(field, key, [&](const std::string& setting, const YAML::Node& item) -> Status {
        TRY_ASSIGN(plugin.Settings[setting], decodeValue(item, setting));
        return base::ok();
      });
    });
  });
}

Status decodeRoot(const YAML::Node& root, Config& config) {
  return forEachEntry(root, "", [&](const std::string& key, const YAML::Node& value) -> Status {
    if (key == "debug") {
      TRY_ASSIGN(config.Debug, decodeBool(value, key));
    } else if (key == "git") {
      return forEachEntry(value, key, [&](const std::string& field, const YAML::Node& item) -> Status {
        if (field != "path") return base::ok();
        TRY_ASSIGN(config.Git.Path, decodeText(item, field));
        return base::ok();
      });
    } else if (key == "remotes") {
      return decodeRemotes(value, config.Remotes);
    } else if (key == "plugins") {
      return decodePlugins(value, config.Plugins);
    } else if (key == "update") {
      return forEachEntry(value, key, [&](const std::string& field, const YAML::Node& item) -> Status {
        if (field != "disabled") return base::ok();
        TRY_ASSIGN(config.Update.Disabled, decodeBool(item, field));
        return base::ok();
      });
    }
    return base::ok();
  });
}

}  // namespace

base::Result<Config> decodeConfig(std::string_view text) {
  try {
    YAML::Node root = YAML::Load(std::string(text));
    Config config;
    TRY(decodeRoot(root, config));
    return config;
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return base::fail(e.msg);
    return base::fail(fmt::format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
}

}  // namespace qel::config
