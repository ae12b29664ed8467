// The reader of the configuration file.
#include <functional>
#include <set>

#include <fmt/format.h>

#include "config/codec.hpp"
#include "config/yaml_text.hpp"
#include "config/yaml_tree.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::config {
namespace {

using base::Status;

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";

// Scalars of every sort share the last answer, so a number where a list belongs is also reported
// as "a text".
std::string kindName(const YamlNode& node) {
  if (node.isSequence()) return "a list";
  if (node.isMap()) return "a map";
  return "a text";
}

std::string position(const YamlNode& node) {
  return fmt::format("line {}, column {}: ", node.mark.line + 1, node.mark.column + 1);
}

// The value itself is left out of the message: it could be a secret in the wrong place.
base::Error kindError(const YamlNode& node, std::string_view key, std::string_view wanted) {
  // decodeRoot passes an empty key for the top-level map, which has no name to show, so that
  // message goes straight from position to problem.
  std::string keyPart = key.empty() ? std::string() : fmt::format("key \"{}\": ", key);
  return base::Error(fmt::format("{}{}cannot unmarshal {} into {}", position(node), keyPart, kindName(node), wanted));
}

using EntryVisitor = std::function<Status(const std::string& key, const YamlNode& value)>;

// Visits the entries of a map in file order; an absent or empty value is an empty map.
Status forEachEntry(const YamlNode& node, std::string_view key, const EntryVisitor& visit) {
  if (node.isNull()) return base::ok();
  if (!node.isMap()) return base::fail(kindError(node, key, "a map"));
  std::set<std::string> seen;
  // Children hold keys and values alternately: the key at i, its value at i + 1. Two entries make
  // four children, visited at i = 0 and i = 2.
  for (size_t i = 0; i + 1 < node.children.size(); i += 2) {
    const YamlNode& entryKey = *node.children[i];
    if (!entryKey.isScalar()) return base::fail(kindError(entryKey, key, "a map key"));
    const std::string& name = entryKey.scalar;
    // The check comes before the visitor runs, so a repeated key is an error even when the visitor
    // would ignore it. Without it the later entry would overwrite the earlier one, or a second
    // "remotes" list would be appended to the first.
    if (!seen.insert(name).second) {
      return base::fail(fmt::format("{}key \"{}\" already defined", position(entryKey), name));
    }
    // The first failing entry ends the walk, and its error passes unchanged through the enclosing
    // visits.
    TRY(visit(name, *node.children[i + 1]));
  }
  return base::ok();
}

base::Result<std::string> decodeText(const YamlNode& node, std::string_view key) {
  if (node.isNull()) return std::string();
  if (!node.isScalar()) return base::fail(kindError(node, key, "a text"));
  // The tag is not looked at, so an unquoted port: 8443 arrives as the text "8443" and needs no
  // quotes in the file.
  return node.scalar;
}

base::Result<bool> decodeBool(const YamlNode& node, std::string_view key) {
  if (node.isNull()) return false;
  // A quoted "true" is a text, not a boolean.
  if (node.isScalar() && (node.tag == "?" || node.tag == kBoolTag)) {
    // A scalar that yamlBoolean does not recognise falls through to the error below instead of
    // counting as false.
    if (auto value = yamlBoolean(node.scalar)) return *value;
  }
  return base::fail(kindError(node, key, "a boolean"));
}

// Recursive: lists and maps decode their children through this same function. The choice between
// Value's Text and Scalar kinds matters on saving, because the writer renders the two differently.
base::Result<Value> decodeValue(const YamlNode& node, std::string_view key) {
  if (node.isNull()) return Value();
  if (node.isScalar()) {
    const std::string& tag = node.tag;
    if (tag == kNullTag) return Value();
    // Quoted scalars carry the tag "!". They stay text whatever they look like, so a quoted "8443"
    // is not turned into a number when the file is saved again.
    if (tag == "!" || tag == kStrTag) return Value(node.scalar);
    if (tag == "?" && !resolvesToNonText(node.scalar)) return Value(node.scalar);
    // What remains is a plain scalar that resolves to something other than text, or one with
    // another explicit tag. Only its characters are kept, not the tag.
    return Value::scalar(node.scalar);
  }
  if (node.isSequence()) {
    std::vector<Value> items;
    for (const YamlNode* item : node.children) {
      TRY_ASSIGN(auto value, decodeValue(*item, key));
      // Items have no name of their own, so an error inside a list names the key that holds the
      // list.
      items.push_back(std::move(value));
    }
    return Value::list(std::move(items));
  }
  std::map<std::string, Value> entries;
  TRY(forEachEntry(node, key, [&](const std::string& name, const YamlNode& item) -> Status {
    // From here the entry's own name is passed down, so a nested error names the innermost key.
    TRY_ASSIGN(entries[name], decodeValue(item, name));
    return base::ok();
  }));
  return Value::map(std::move(entries));
}

// A marked password is turned back into the clear one. One that cannot be (the key is
// gone, or the file came from another account) is left empty with a warning, so that the
// user can still log in again; its stored form is kept and written back unchanged.
void readPassword(RemoteConfig& remote, const std::string& stored) {
  // A password typed into the file by hand carries no protection mark and is taken as it stands.
  // With storedPassword left empty, the next save protects it.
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
  // Password is still empty here and equals the empty clear value, which is what makes the
  // writer's storedForm return the sealed text. Once a login sets a new password the two differ
  // and the new one is protected instead.
  remote.storedPassword = {"", stored};
}

base::Result<RemoteConfig> decodeRemote(const YamlNode& node) {
  RemoteConfig remote;
  std::string password;
  // The password goes to a local variable because its file form may be protected and must not be
  // mistaken for the clear value in remote.Password. The pointers refer to locals of this call, so
  // the table must not outlive it.
  const std::map<std::string, std::string*> fields = {
      {"host", &remote.Host},         {"port", &remote.Port},         {"protocol", &remote.Protocol},
      {"username", &remote.Username}, {"password", &password},        {"api_version", &remote.ApiVersion}};
  TRY(forEachEntry(node, "remotes", [&](const std::string& key, const YamlNode& value) -> Status {
    auto field = fields.find(key);
    if (field == fields.end()) return base::ok();
    TRY_ASSIGN(*field->second, decodeText(value, key));
    return base::ok();
  }));
  // This has to follow the whole walk: the warning in readPassword names the remote by UniqueKey,
  // and host, port or protocol may stand after the password in the file.
  readPassword(remote, password);
  return remote;
}

Status decodeRemotes(const YamlNode& node, std::vector<RemoteConfig>& remotes) {
  if (node.isNull()) return base::ok();
  if (!node.isSequence()) return base::fail(kindError(node, "remotes", "a list"));
  // File order is kept, and ServerFor relies on it by returning the first match. An empty item
  // still adds a remote with all fields empty, which Serves no address.
  for (const YamlNode* item : node.children) {
    TRY_ASSIGN(auto remote, decodeRemote(*item));
    remotes.push_back(std::move(remote));
  }
  return base::ok();
}

Status decodePlugins(const YamlNode& node, std::map<std::string, Plugin>& plugins) {
  return forEachEntry(node, "plugins", [&](const std::string& name, const YamlNode& value) -> Status {
    // The entry is created before its content is read, so a plugin without settings still appears
    // in the map and is written back. Map references stay valid as other plugins are added.
    Plugin& plugin = plugins[name];
    return forEachEntry(value, name, [&](const std::string& key, const YamlNode& field) -> Status {
      if (key != "settings") return base::ok();
      return forEachEntry(field, key, [&](const std::string& setting, const YamlNode& item) -> Status {
        TRY_ASSIGN(plugin.Settings[setting], decodeValue(item, setting));
        return base::ok();
      });
    });
  });
}

// Keys that are absent leave the defaults of Config in place, and an empty document leaves all of
// them.
Status decodeRoot(const YamlNode& root, Config& config) {
  return forEachEntry(root, "", [&](const std::string& key, const YamlNode& value) -> Status {
    if (key == "debug") {
      TRY_ASSIGN(config.Debug, decodeBool(value, key));
    } else if (key == "git") {
      return forEachEntry(value, key, [&](const std::string& field, const YamlNode& item) -> Status {
        if (field != "path") return base::ok();
        TRY_ASSIGN(config.Git.Path, decodeText(item, field));
        return base::ok();
      });
    } else if (key == "remotes") {
      return decodeRemotes(value, config.Remotes);
    } else if (key == "plugins") {
      return decodePlugins(value, config.Plugins);
    } else if (key == "update") {
      return forEachEntry(value, key, [&](const std::string& field, const YamlNode& item) -> Status {
        if (field != "disabled") return base::ok();
        TRY_ASSIGN(config.Update.Disabled, decodeBool(item, field));
        return base::ok();
      });
    }
    return base::ok();
  });
}

}  // namespace

// All or nothing: an error at any depth drops the partly filled Config. The tree must live until
// decodeRoot returns, while the result holds its own strings.
base::Result<Config> decodeConfig(std::string_view text) {
  TRY_ASSIGN(auto tree, YamlTree::parse(text));
  Config config;
  TRY(decodeRoot(tree.root(), config));
  return config;
}

}  // namespace qel::config
