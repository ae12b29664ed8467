// YAML text read into a tree of nodes: the first document, with its aliases resolved and
// the position of every node kept for messages.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace qel::config {

struct YamlMark {
  size_t line = 0;    // from 0
  size_t column = 0;  // from 0
};

struct YamlNode {
  enum class Kind { Null, Scalar, Sequence, Map };

  Kind kind = Kind::Null;
  // "?" for a plain scalar without a tag, "!" for a quoted one, else the tag in full
  // ("tag:yaml.org,2002:str" for "!!str").
  std::string tag;
  std::string scalar;
  // The items of a sequence, or the keys and values of a map in turn, in file order. An
  // alias is the very node its anchor names.
  std::vector<const YamlNode*> children;
  YamlMark mark;

  bool isNull() const { return kind == Kind::Null; }
  bool isScalar() const { return kind == Kind::Scalar; }
  bool isSequence() const { return kind == Kind::Sequence; }
  bool isMap() const { return kind == Kind::Map; }
  // The value of a map's first entry whose key is this text; null when there is none.
  const YamlNode* find(std::string_view key) const;
};

class YamlTree {
 public:
  // The first document of the text; an empty text (or one of comments only) is a null
  // root. A syntax error names its line and column.
  static base::Result<YamlTree> parse(std::string_view text);

  const YamlNode& root() const { return *root_; }

 private:
  YamlTree() = default;

  std::deque<YamlNode> nodes_;  // never moved once made: children point into it
  const YamlNode* root_ = nullptr;
};

// A plain scalar's boolean reading (y, yes, true, on and their negatives, in lower case,
// capitalised or upper case), if it has one.
std::optional<bool> yamlBoolean(std::string_view text);

}  // namespace qel::config
