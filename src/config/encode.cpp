// The writer of the configuration file's layout. A general YAML emitter does not indent
// block sequences the way the file is laid out, so the text is built here.
#include <utility>
#include <vector>

#include "config/codec.hpp"
#include "config/yaml_text.hpp"
#include "platform/platform.hpp"

namespace qel::config {
namespace {

// An ordered tree of already rendered scalars, keys included.
struct Block {
  enum class Kind { Scalar, List, Map };
  Kind kind = Kind::Scalar;
  std::string scalar;
  // A map's rendered keys and their values side by side (a pair would need Block complete).
  std::vector<std::string> keys;
  std::vector<Block> items;

  static Block of(std::string rendered);
  static Block text(std::string_view value) { return of(textScalar(value)); }
  static Block flag(bool value) { return of(value ? "true" : "false"); }
  static Block map();
  static Block list();

  Block& add(std::string_view key, Block value) {
    keys.push_back(textScalar(key));
    items.push_back(std::move(value));
    return *this;
  }
  bool empty() const { return kind != Kind::Scalar && items.empty(); }
};

// Defined outside the record: it is incomplete inside its own braces.
Block Block::of(std::string rendered) { return Block{Kind::Scalar, std::move(rendered), {}, {}}; }
Block Block::map() { return Block{Kind::Map, {}, {}, {}}; }
Block Block::list() { return Block{Kind::List, {}, {}, {}}; }

constexpr size_t kIndent = 4;

// YAML reads a key written in the usual "key: value" form only up to this length; a longer
// one (only ever a hand-written oddity) is written in the explicit "? key" form instead.
constexpr size_t kImplicitKeyLimit = 1024;

void emitBody(std::string& out, const Block& block, size_t indent);

void emitEntry(std::string& out, const std::string& key, const Block& value, size_t indent) {
  out.append(indent, ' ');
  if (key.size() > kImplicitKeyLimit) {
    out += "? " + key + '\n';
    out.append(indent, ' ');
  } else {
    out += key;
  }
  out += ':';
  if (value.kind == Block::Kind::Scalar) {
    out += ' ' + value.scalar + '\n';
  } else if (value.empty()) {
    out += value.kind == Block::Kind::List ? " []\n" : " {}\n";
  } else {
    out += '\n';
    emitBody(out, value, indent + kIndent);
  }
}

// A sequence item: its content is laid out two columns in, and the first line's lead-in
// becomes the "- " marker, so that keys of a record in a list line up under each other.
void emitItem(std::string& out, const Block& item, size_t indent) {
  if (item.kind == Block::Kind::Scalar || item.empty()) {
    out.append(indent, ' ');
    out += "- ";
    out += item.kind == Block::Kind::Scalar ? item.scalar : item.kind == Block::Kind::List ? "[]" : "{}";
    out += '\n';
    return;
  }
  std::string body;
  emitBody(body, item, indent + 2);
  body.replace(indent, 2, "- ");
  out += body;
}

void emitBody(std::string& out, const Block& block, size_t indent) {
  if (block.kind == Block::Kind::Map) {
    for (size_t i = 0; i < block.items.size(); ++i) emitEntry(out, block.keys[i], block.items[i], indent);
  } else {
    for (const auto& item : block.items) emitItem(out, item, indent);
  }
}

Block valueBlock(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return Block::of("null");
    case Value::Kind::Text: return Block::text(value.scalarText());
    case Value::Kind::Scalar: return Block::of(plainScalar(value.scalarText()));
    case Value::Kind::List: {
      Block list = Block::list();
      for (const auto& item : value.items()) list.items.push_back(valueBlock(item));
      return list;
    }
    case Value::Kind::Map: {
      Block map = Block::map();
      for (const auto& [key, item] : value.entries()) map.add(key, valueBlock(item));
      return map;
    }
  }
  return Block::of("null");
}

// The password as the file holds it: the form it was read in while unchanged, otherwise
// freshly protected. An empty password stays empty.
base::Result<std::string> storedForm(RemoteConfig& remote) {
  auto& stored = remote.storedPassword;
  if (!stored.sealed.empty() && stored.clear == remote.Password) return stored.sealed;
  if (remote.Password.empty()) return std::string();
  TRY_ASSIGN(auto sealed, platform::protectData(remote.Password));
  stored = {remote.Password, sealed};
  return sealed;
}

base::Result<Block> remoteBlock(RemoteConfig& remote) {
  TRY_ASSIGN(auto password, storedForm(remote));
  Block block = Block::map();
  block.add("host", Block::text(remote.Host))
      .add("port", Block::text(remote.Port))
      .add("protocol", Block::text(remote.Protocol))
      .add("username", Block::text(remote.Username))
      .add("password", Block::text(password))
      .add("api_version", Block::text(remote.ApiVersion));
  return block;
}

}  // namespace

base::Result<std::string> encodeConfig(Config& config) {
  Block remotes = Block::list();
  for (auto& remote : config.Remotes) {
    TRY_ASSIGN(auto block, remoteBlock(remote));
    remotes.items.push_back(std::move(block));
  }
  Block plugins = Block::map();
  for (const auto& [name, plugin] : config.Plugins) {
    Block settings = Block::map();
    for (const auto& [key, value] : plugin.Settings) settings.add(key, valueBlock(value));
    plugins.add(name, std::move(Block::map().add("settings", std::move(settings))));
  }
  Block root = Block::map();
  root.add("debug", Block::flag(config.Debug))
      .add("git", std::move(Block::map().add("path", Block::text(config.Git.Path))))
      .add("remotes", std::move(remotes))
      .add("plugins", std::move(plugins))
      .add("update", std::move(Block::map().add("disabled", Block::flag(config.Update.Disabled))));
  std::string out;
  emitBody(out, root, 0);
  return out;
}

}  // namespace qel::config
