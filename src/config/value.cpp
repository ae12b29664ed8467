/*
 * Builds plugin setting values of each kind and renders them as text. The factories fill only the
 * member that belongs to their kind; str returns a lone scalar bare and hands lists and maps to
 * flowForm, which calls itself for nested values.
 */
#include "config/value.hpp"

#include "config/yaml_text.hpp"

namespace qel::config {
namespace {

std::string flowScalar(const std::string& text, bool isText) {
  // Inside a list the text "true" is quoted while the boolean true stays bare, so the two remain
  // distinguishable.
  if (isFlowPlainSafe(text) && !(isText && resolvesToNonText(text))) return text;
  return doubleQuoted(text);
}

std::string flowForm(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Text: return flowScalar(value.scalarText(), true);
    case Value::Kind::Scalar: return flowScalar(value.scalarText(), false);
    case Value::Kind::List: {
      std::string out = "[";
      for (size_t i = 0; i < value.items().size(); ++i) {
        if (i) out += ", ";
        out += flowForm(value.items()[i]);
      }
      return out + "]";
    }
    case Value::Kind::Map: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.entries()) {
        if (!first) out += ", ";
        first = false;
        // Keys are treated as text, so one that looks like a number is quoted.
        out += flowScalar(key, true) + ": " + flowForm(item);
      }
      return out + "}";
    }
  }
  return "";
}

}  // namespace

Value Value::scalar(std::string yamlText) {
  Value value;
  value.kind_ = Kind::Scalar;
  value.scalar_ = std::move(yamlText);
  return value;
}

Value Value::list(std::vector<Value> items) {
  Value value;
  value.kind_ = Kind::List;
  value.items_ = std::move(items);
  return value;
}

Value Value::map(std::map<std::string, Value> entries) {
  Value value;
  value.kind_ = Kind::Map;
  value.entries_ = std::move(entries);
  return value;
}

std::string Value::str() const {
  switch (kind_) {
    case Kind::Null: return "";
    case Kind::Text:
    // No quoting here: a plugin receives the characters themselves.
    case Kind::Scalar: return scalar_;
    case Kind::List:
    case Kind::Map: return flowForm(*this);
  }
  return "";
}

}  // namespace qel::config
