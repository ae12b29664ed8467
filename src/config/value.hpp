// One plugin setting value as the configuration file holds it: a text, a non-text scalar
// written by hand (a number or a boolean), a list, a map or nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qel::config {

class Value {
 public:
  enum class Kind { Null, Text, Scalar, List, Map };

  // An empty value, as a key without a value ("level:") reads.
  Value() = default;
  // A text; the settings command stores every value this way.
  Value(std::string text) : kind_(Kind::Text), scalar_(std::move(text)) {}  // NOLINT: implicit on purpose
  Value(const char* text) : Value(std::string(text)) {}                     // NOLINT
  // A scalar that is not text (8443, true, 1.5), kept as its YAML text.
  static Value scalar(std::string yamlText);
  static Value list(std::vector<Value> items);
  static Value map(std::map<std::string, Value> entries);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isText() const { return kind_ == Kind::Text; }

  // The scalar's text for a text or a non-text scalar; empty for anything else.
  const std::string& scalarText() const { return scalar_; }
  const std::vector<Value>& items() const { return items_; }
  const std::map<std::string, Value>& entries() const { return entries_; }

  // The value as handed to a plugin or shown to the user: a scalar as its text ("high",
  // "8443", "true"), nothing as the empty text, a list or map in YAML flow form
  // ("[a, b]", "{k: v}").
  std::string str() const;

  bool operator==(const Value&) const = default;

 private:
  Kind kind_ = Kind::Null;
  std::string scalar_;
  std::vector<Value> items_;
  std::map<std::string, Value> entries_;
};

}  // namespace qel::config
