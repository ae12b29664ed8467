#include "config/yaml_tree.hpp"

#include <yaml.h>

#include <array>
#include <map>

#include <fmt/format.h>

namespace qel::config {
namespace {

// Aliases let a short text stand for a huge tree ("billion laughs"); whatever reads the
// tree walks every copy, so the expanded size is bounded.
constexpr size_t kMaxExpandedNodes = size_t{1} << 20;

class Parser {
 public:
  explicit Parser(std::string_view text) {
    ::yaml_parser_initialize(&parser_);
    ::yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~Parser() { ::yaml_parser_delete(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_;
};

class Event {
 public:
  Event() = default;
  ~Event() { ::yaml_event_delete(&event_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  yaml_event_t event_{};
};

std::string where(const yaml_mark_t& mark) { return fmt::format("line {}, column {}: ", mark.line + 1, mark.column + 1); }

std::string syntaxError(const yaml_parser_t& parser) {
  std::string message = where(parser.problem_mark) + (parser.problem ? parser.problem : "unreadable YAML");
  if (parser.context) message += fmt::format(" {}", parser.context);
  return message;
}

bool isNullText(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::string text(const yaml_char_t* value) { return value ? reinterpret_cast<const char*>(value) : ""; }

}  // namespace

base::Result<YamlTree> YamlTree::parse(std::string_view input) {
  YamlTree tree;
  Parser parser(input);
  struct Open {
    YamlNode* node;
    std::string anchor;
  };
  std::vector<Open> open;
  std::map<std::string, const YamlNode*, std::less<>> anchors;
  std::map<const YamlNode*, size_t> expanded;  // nodes a collection stands for, aliases copied

  auto attach = [&](const YamlNode* node) {
    if (!open.empty()) {
      open.back().node->children.push_back(node);
    } else if (!tree.root_) {
      tree.root_ = node;
    }
  };
  auto expandedSize = [&](const YamlNode* node) { return node->children.empty() ? size_t{1} : expanded[node]; };

  for (bool done = false; !done;) {
    Event event;
    if (!::yaml_parser_parse(parser.get(), event.get())) return base::fail(syntaxError(*parser.get()));
    const yaml_event_t& e = *event;
    const YamlMark mark{e.start_mark.line, e.start_mark.column};
    switch (e.type) {
      case YAML_SCALAR_EVENT: {
        YamlNode& node = tree.nodes_.emplace_back();
        node.mark = mark;
        node.scalar.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        if (e.data.scalar.tag) {
          node.tag = text(e.data.scalar.tag);
        } else {
          node.tag = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE ? "?" : "!";
        }
        node.kind = node.tag == "?" && isNullText(node.scalar) ? YamlNode::Kind::Null : YamlNode::Kind::Scalar;
        if (e.data.scalar.anchor) anchors[text(e.data.scalar.anchor)] = &node;
        attach(&node);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        YamlNode& node = tree.nodes_.emplace_back();
        node.mark = mark;
        const bool sequence = e.type == YAML_SEQUENCE_START_EVENT;
        node.kind = sequence ? YamlNode::Kind::Sequence : YamlNode::Kind::Map;
        const yaml_char_t* tag = sequence ? e.data.sequence_start.tag : e.data.mapping_start.tag;
        const yaml_char_t* anchor = sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
        node.tag = tag ? text(tag) : "?";
        attach(&node);
        // Its anchor counts from its end: an alias inside the collection itself would make
        // the tree endless.
        open.push_back({&node, text(anchor)});
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Open closed = std::move(open.back());
        open.pop_back();
        size_t size = 1;
        for (const YamlNode* child : closed.node->children) size += expandedSize(child);
        if (size > kMaxExpandedNodes) {
          return base::fail(where(e.start_mark) + fmt::format("the document stands for more than {} nodes", kMaxExpandedNodes));
        }
        expanded[closed.node] = size;
        if (!closed.anchor.empty()) anchors[closed.anchor] = closed.node;
        break;
      }
      case YAML_ALIAS_EVENT: {
        auto found = anchors.find(text(e.data.alias.anchor));
        if (found == anchors.end()) return base::fail(where(e.start_mark) + "the referenced anchor is not defined");
        attach(found->second);
        break;
      }
      case YAML_DOCUMENT_END_EVENT:
      case YAML_STREAM_END_EVENT: done = true; break;
      default: break;
    }
  }
  if (!tree.root_) tree.root_ = &tree.nodes_.emplace_back();
  return tree;
}

const YamlNode* YamlNode::find(std::string_view key) const {
  if (!isMap()) return nullptr;
  for (size_t i = 0; i + 1 < children.size(); i += 2) {
    if (children[i]->isScalar() && children[i]->scalar == key) return children[i + 1];
  }
  return nullptr;
}

std::optional<bool> yamlBoolean(std::string_view text) {
  static constexpr std::array<std::string_view, 11> yes = {"y",    "Y",    "yes", "Yes", "YES", "true",
                                                           "True", "TRUE", "on",  "On",  "ON"};
  static constexpr std::array<std::string_view, 11> no = {"n",     "N",     "no",  "No",  "NO", "false",
                                                          "False", "FALSE", "off", "Off", "OFF"};
  for (std::string_view word : yes) {
    if (text == word) return true;
  }
  for (std::string_view word : no) {
    if (text == word) return false;
  }
  return std::nullopt;
}

}  // namespace qel::config
