/*
 * Decides whether a scalar can be written bare and escapes it in double quotes when it can't. Two
 * separate questions are asked: whether the grammar would misread the text (isPlainSafe) and
 * whether a reader would give it another type (resolvesToNonText). textScalar asks both and
 * plainScalar asks the grammar alone, and both fall back on doubleQuoted. No state is kept between
 * calls except one compiled pattern.
 */
#include "config/yaml_text.hpp"

#include <re2/re2.h>

#include <fmt/format.h>

#include "base/text.hpp"

namespace qel::config {
namespace {

// Every spelling that a YAML 1.1 or 1.2 reader resolves to a non-text type. Wider than
// either schema on purpose: quoting a text that did not need it costs nothing.
const RE2& nonTextPattern() {
  // Compiled once, on the first call. The alternatives carry no anchors because the caller uses
  // FullMatch: "12" matches, "12ab" does not.
  static const RE2 pattern(
      "~|null|Null|NULL"
      "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|[-+]?[0-9][0-9_]*"
      "|[-+]?0b[01_]+|0o[0-7_]+|[-+]?0x[0-9a-fA-F_]+"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\\.[0-9_]*)?"
      "|[-+]?([0-9][0-9_]*)?\\.[0-9_]*([eE][-+]?[0-9]+)?"
      "|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
      "|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?.*"
      "|<<|=");
  return pattern;
}

// Characters that begin something other than a plain scalar.
bool isIndicator(char c) {
  return std::string_view(",[]{}#&*!|>'\"%@`").find(c) != std::string_view::npos;
}

// Bytes that YAML treats as line breaks or byte-order marks besides the ASCII controls.
bool hasSpecialUnicode(std::string_view text) {
  return text.find("\xC2\x85") != std::string_view::npos ||
         text.find("\xE2\x80\xA8") != std::string_view::npos ||
         text.find("\xE2\x80\xA9") != std::string_view::npos ||
         text.find("\xEF\xBB\xBF") != std::string_view::npos;
}

bool hasControl(std::string_view text) {
  for (char c : text) {
    // Plain char may be signed, and without the cast UTF-8 bytes from 0x80 up would turn negative
    // and count as controls.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

bool resolvesToNonText(std::string_view text) {
  // An empty plain scalar reads as null, and no alternative of the pattern matches empty text, so
  // it is tested apart.
  return text.empty() || RE2::FullMatch(re2::StringPiece(text.data(), text.size()), nonTextPattern());
}

bool isPlainSafe(std::string_view text) {
  // A reader strips blanks around a plain scalar. The empty test must come first, as front() and
  // back() need a character.
  if (text.empty() || base::isBlank(text.front()) || base::isBlank(text.back())) return false;
  if (hasControl(text) || hasSpecialUnicode(text)) return false;
  char first = text.front();
  if (isIndicator(first)) return false;
  // These three are indicators only before a blank or at the end: "-5" passes, "-" and "- 5" do
  // not.
  if ((first == '-' || first == '?' || first == ':') && (text.size() == 1 || base::isBlank(text[1]))) return false;
  if (text.substr(0, 3) == "---" || text.substr(0, 3) == "...") return false;
  // "a: b" would become a map entry and "a #b" would lose its tail to a comment, while "a:b" and
  // "a#b" pass. Tabs need no test here, since hasControl has already refused them.
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
  return text.back() != ':';
}

bool isFlowPlainSafe(std::string_view text) {
  // Stricter than the block form: "a:b" is plain there but is refused here.
  return isPlainSafe(text) && text.find_first_of(",[]{}:#") == std::string_view::npos;
}

std::string doubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // substr stops at the end of the text, so the two- and three-byte comparisons below are valid
    // on a short tail.
    std::string_view rest = text.substr(i);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\0': out += "\\0"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\v': out += "\\v"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case '\x1b': out += "\\e"; continue;
      default: break;
    }
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02X}", byte);
    } else if (rest.substr(0, 2) == "\xC2\x85") {
      out += "\\u0085";
      // Skips the second byte of the sequence; the loop's own increment skips the first.
      i += 1;
    } else if (rest.substr(0, 3) == "\xE2\x80\xA8") {
      out += "\\u2028";
      i += 2;
    } else if (rest.substr(0, 3) == "\xE2\x80\xA9") {
      out += "\\u2029";
      i += 2;
    } else if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
      out += "\\uFEFF";
      i += 2;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string textScalar(std::string_view text) {
  // "true" passes the grammar test but would read back as a boolean, so it is quoted; "main" stays
  // bare.
  if (isPlainSafe(text) && !resolvesToNonText(text)) return std::string(text);
  return doubleQuoted(text);
}

std::string plainScalar(std::string_view text) {
  if (isPlainSafe(text)) return std::string(text);
  return doubleQuoted(text);
}

}  // namespace qel::config
