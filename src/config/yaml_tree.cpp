// The YAML reader behind the configuration files: a node tree from libyaml's events.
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

// Owns one libyaml parser. The input is not copied, so the text must outlive this object. Copying
// is barred because two destructors would free the same buffers.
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

// Owns the strings libyaml allocates for one event and frees them when it goes out of scope, so
// whatever the tree keeps must be copied out first.
class Event {
 public:
  Event() = default;
  ~Event() { ::yaml_event_delete(&event_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  // Zeroed so that the destructor has a valid empty event to delete even when nothing was parsed
  // into it.
  yaml_event_t event_{};
};

std::string where(const yaml_mark_t& mark) { return fmt::format("line {}, column {}: ", mark.line + 1, mark.column + 1); }

std::string syntaxError(const yaml_parser_t& parser) {
  std::string message = where(parser.problem_mark) + (parser.problem ? parser.problem : "unreadable YAML");
  if (parser.context) message += fmt::format(" {}", parser.context);
  return message;
}

// Empty text counts because a key with nothing after it, as in "key:", arrives as an empty plain
// scalar.
bool isNullText(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::string text(const yaml_char_t* value) { return value ? reinterpret_cast<const char*>(value) : ""; }

// Builds the node tree from the parser's events, one at a time, keeping the collections
// still open, the anchors seen so far and how many nodes each closed collection stands for.
class TreeBuilder {
 public:
  // Both references belong to the caller's tree, which is filled in place and must stay where it
  // is while the builder works.
  TreeBuilder(std::deque<YamlNode>& nodes, const YamlNode*& root) : nodes_(nodes), root_(root) {}

  // Opening a collection and adding a scalar can't fail; closing one can exceed the size limit and
  // an alias can name an unknown anchor. Stream and document events add no node.
  base::Status take(const yaml_event_t& e) {
    switch (e.type) {
      case YAML_SCALAR_EVENT: addScalar(e); break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: openCollection(e); break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: return closeCollection(e);
      case YAML_ALIAS_EVENT: return addAlias(e);
      default: break;
    }
    return base::ok();
  }

 private:
  struct Open {
    YamlNode* node;
    std::string anchor;
  };

  YamlNode& newNode(const yaml_event_t& e) {
    // Growing a deque at its end leaves references to earlier elements valid. The child pointers,
    // the anchors and the open collections all rely on that.
    YamlNode& node = nodes_.emplace_back();
    node.mark = YamlMark{e.start_mark.line, e.start_mark.column};
    return node;
  }

  // A map's keys and values come as alternating events, so appending them in turn gives the key,
  // value, key, value order that YamlNode::find expects. Outside any collection, the first node
  // becomes the root.
  void attach(const YamlNode* node) {
    if (!open_.empty()) {
      open_.back().node->children.push_back(node);
    } else if (!root_) {
      root_ = node;
    }
  }

  // Valid for closed collections only, since the size is recorded on closing. A parent closes
  // after its children, so closeCollection meets this rule.
  size_t expandedSize(const YamlNode* node) { return node->children.empty() ? size_t{1} : expanded_[node]; }

  void addScalar(const yaml_event_t& e) {
    YamlNode& node = newNode(e);
    // Copied by length, because an escaped scalar may contain a zero byte.
    node.scalar.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
    if (e.data.scalar.tag) {
      node.tag = text(e.data.scalar.tag);
    } else {
      node.tag = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE ? "?" : "!";
    }
    // A quoted "null" has the tag "!" and so stays a text scalar; the same word unquoted has "?"
    // and becomes Null.
    node.kind = node.tag == "?" && isNullText(node.scalar) ? YamlNode::Kind::Null : YamlNode::Kind::Scalar;
    // A repeated anchor name replaces the earlier entry, so an alias gets the latest node before
    // it, while aliases already attached keep theirs.
    if (e.data.scalar.anchor) anchors_[text(e.data.scalar.anchor)] = &node;
    attach(&node);
  }

  void openCollection(const yaml_event_t& e) {
    YamlNode& node = newNode(e);
    const bool sequence = e.type == YAML_SEQUENCE_START_EVENT;
    node.kind = sequence ? YamlNode::Kind::Sequence : YamlNode::Kind::Map;
    const yaml_char_t* tag = sequence ? e.data.sequence_start.tag : e.data.mapping_start.tag;
    const yaml_char_t* anchor = sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
    node.tag = tag ? text(tag) : "?";
    // Attached at its start rather than its end, so that it takes its place among its siblings in
    // file order; its children are filled in later.
    attach(&node);
    // Its anchor counts from its end: an alias inside the collection itself would make
    // the tree endless.
    open_.push_back({&node, text(anchor)});
  }

  base::Status closeCollection(const yaml_event_t& e) {
    // Start and end events from libyaml are balanced, so the last open entry is the one that ends
    // here.
    Open closed = std::move(open_.back());
    open_.pop_back();
    size_t size = 1;
    // A sequence of three scalars counts 1 + 3 = 4, and one holding three aliases to it counts 1 +
    // 3 * 4 = 13. Each nested collection met the limit when it closed, which keeps the terms of
    // this sum small.
    for (const YamlNode* child : closed.node->children) size += expandedSize(child);
    if (size > kMaxExpandedNodes) {
      return base::fail(where(e.start_mark) + fmt::format("the document stands for more than {} nodes", kMaxExpandedNodes));
    }
    expanded_[closed.node] = size;
    if (!closed.anchor.empty()) anchors_[closed.anchor] = closed.node;
    return base::ok();
  }

  base::Status addAlias(const yaml_event_t& e) {
    auto found = anchors_.find(text(e.data.alias.anchor));
    if (found == anchors_.end()) return base::fail(where(e.start_mark) + "the referenced anchor is not defined");
    // The same node is attached again, not a copy, so a node can have several parents and the tree
    // takes little memory however large its expanded size.
    attach(found->second);
    return base::ok();
  }

  std::deque<YamlNode>& nodes_;
  const YamlNode*& root_;
  std::vector<Open> open_;
  std::map<std::string, const YamlNode*, std::less<>> anchors_;
  std::map<const YamlNode*, size_t> expanded_;  // nodes a collection stands for, aliases copied
};

// The end of the stream counts too, because a text without any document goes there directly.
bool endsFirstDocument(const yaml_event_t& e) {
  return e.type == YAML_DOCUMENT_END_EVENT || e.type == YAML_STREAM_END_EVENT;
}

}  // namespace

base::Result<YamlTree> YamlTree::parse(std::string_view input) {
  YamlTree tree;
  Parser parser(input);
  TreeBuilder builder(tree.nodes_, tree.root_);
  for (bool done = false; !done;) {
    // Declared inside the loop so that each event is freed before the next is read, and also on
    // the error returns.
    Event event;
    if (!::yaml_parser_parse(parser.get(), event.get())) return base::fail(syntaxError(*parser.get()));
    TRY(builder.take(*event));
    done = endsFirstDocument(*event);
  }
  // A default node has kind Null, so root() has something to refer to even when the text held no
  // document.
  if (!tree.root_) tree.root_ = &tree.nodes_.emplace_back();
  // The tree must leave by move: a moved deque keeps its elements in place, while the pointers in
  // a copy would still lead to the original.
  return tree;
}

const YamlNode* YamlNode::find(std::string_view key) const {
  // A node that is not a map gives the same null as a missing key, so callers that care must check
  // isMap first.
  if (!isMap()) return nullptr;
  for (size_t i = 0; i + 1 < children.size(); i += 2) {
    // The tag is not looked at, so a quoted and an unquoted key match alike. A null key is no
    // scalar and is passed over.
    if (children[i]->isScalar() && children[i]->scalar == key) return children[i + 1];
  }
  return nullptr;
}

// Spellings are compared exactly, so "yES" has no reading. Quoting can't be seen from the text, so
// the caller has to check the node's tag. nonTextPattern lists the same words so that textScalar
// quotes them; change both together.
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
