#include "validators/exclusion.hpp"

namespace qel::validators {
namespace {

constexpr std::string_view kExclusion = R"((?:\.(svg|yml|yaml|md|txt|xml|json|sql))|CHANGELOG|www/static/.*$)";

// The extensions the expression names after its dot, searched for anywhere after a dot.
constexpr std::string_view kExtensions[] = {"svg", "yml", "yaml", "md", "txt", "xml", "json", "sql"};
constexpr std::string_view kChangelog = "CHANGELOG";
constexpr std::string_view kStatic = "www/static/";

bool hasDottedExtension(std::string_view path) {
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
    const std::string_view after = path.substr(dot + 1);
    for (std::string_view extension : kExtensions) {
      if (after.substr(0, extension.size()) == extension) return true;
    }
  }
  return false;
}

// "www/static/.*$": "." stops at a line feed and "$" is the end of the text, so some
// occurrence must have no line feed after it, and the last one has the fewest.
bool hasStaticFolder(std::string_view path) {
  const size_t last = path.rfind(kStatic);
  return last != std::string_view::npos && path.find('\n', last) == std::string_view::npos;
}

}  // namespace

std::string_view exclusionExpression() { return kExclusion; }

// Searched by hand rather than by a compiled expression: a large push asks about every
// one of its paths, and the three plain searches cost a tenth of the expression's run.
// The answers are the expression's own, byte for byte (a unit test holds them together).
bool isExcludedByPattern(std::string_view path) {
  return hasDottedExtension(path) || path.find(kChangelog) != std::string_view::npos || hasStaticFolder(path);
}

}  // namespace qel::validators
