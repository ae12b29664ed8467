#include "git/plain_remote_settings.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"

namespace qel::git {
namespace {

// The text read one byte at a time the way git's parser does: the end reads as a line break.
struct Cursor {
  std::string_view text;
  size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return atEnd() ? '\n' : text[pos]; }
  char next() { return atEnd() ? '\n' : text[pos++]; }
  void skipBlanks() {
    while (!atEnd() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  }
  void skipLine() {
    while (!atEnd() && text[pos++] != '\n') {
    }
  }
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isKeyChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-'; }

// Bytes whose reading differs between git versions or platforms (carriage returns, form
// feeds, NULs) or a byte-order mark git skips: the file is left to git.
bool hasUncertainBytes(std::string_view text) {
  return text.find_first_of(std::string_view("\r\v\f\0", 4)) != std::string_view::npos || text.starts_with("\xEF\xBB\xBF");
}

// A value after "=", to the end of its line (or of the lines it continues on). plain is
// false when the text read is not the text written, or holds white space git versions
// keep differently.
struct Value {
  std::string text;
  bool plain = true;
};

std::optional<Value> readValue(Cursor& in) {
  Value value;
  bool quoted = false;
  bool comment = false;
  size_t kept = 0;  // the length without trailing blanks
  for (;;) {
    const char c = in.next();
    if (c == '\n') {
      if (quoted) return std::nullopt;  // git refuses an unclosed quote
      break;
    }
    if (comment) continue;
    if ((c == ' ' || c == '\t') && !quoted) {
      if (!value.text.empty()) value.text += c;
      continue;
    }
    if (!quoted && (c == '#' || c == ';')) {
      comment = true;
      continue;
    }
    if (c == '\\') {
      value.plain = false;
      if (in.atEnd()) return std::nullopt;
      const char escaped = in.next();
      if (escaped == '\n') continue;
      if (std::string_view("tbn\\\"").find(escaped) == std::string_view::npos) return std::nullopt;
    } else if (c == '"') {
      value.plain = false;
      quoted = !quoted;
      continue;
    }
    value.text += c;
    kept = value.text.size();
  }
  value.text.resize(kept);
  if (value.text.find_first_of(" \t") != std::string::npos) value.plain = false;
  return value;
}

// The quoted name of a [section "name"] header, after the blank that ends the section name;
// the header in the listing's form ("section.name"). Escapes are left to git.
std::optional<std::string> readSubsection(Cursor& in, const std::string& section) {
  if (section.empty() || section.find('.') != std::string::npos) return std::nullopt;
  in.skipBlanks();
  if (in.next() != '"') return std::nullopt;
  std::string name;
  for (;;) {
    if (in.atEnd()) return std::nullopt;
    const char c = in.next();
    if (c == '"') break;
    if (c == '\n' || c == '\\') return std::nullopt;
    name += c;
  }
  if (name.empty() || in.next() != ']') return std::nullopt;
  return section + "." + name;
}

// A section header after its "[": the section as the listing names it. git lowers the old
// [section.name] form whole, and only the section name of the quoted form.
std::optional<std::string> readSectionHeader(Cursor& in) {
  std::string section;
  for (;;) {
    if (in.atEnd()) return std::nullopt;
    const char c = in.next();
    if (c == ']') break;
    if (c == ' ' || c == '\t') return readSubsection(in, section);
    if (!isKeyChar(c) && c != '.') return std::nullopt;
    section += base::lowerAscii(c);
  }
  if (section.empty() || section.front() == '.' || section.back() == '.' || section.find("..") != std::string::npos) {
    return std::nullopt;
  }
  return section;
}

// Whether only blanks or a comment follow on the line (git would also take a setting there;
// such lines are left to it).
bool restOfLineIsBlank(Cursor& in) {
  in.skipBlanks();
  const char c = in.next();
  if (c == '#' || c == ';') in.skipLine();
  return c == '\n' || c == '#' || c == ';';
}

// One "variable [= value]" line of a section: the variable in lower case and its value, if any.
struct Setting {
  std::string variable;
  std::optional<Value> value;
};

std::optional<Setting> readSetting(Cursor& in) {
  Setting setting;
  while (!in.atEnd() && isKeyChar(in.peek())) setting.variable += base::lowerAscii(in.next());
  in.skipBlanks();
  const char c = in.next();
  if (c == '\n') return setting;
  if (c != '=') return std::nullopt;
  in.skipBlanks();
  setting.value = readValue(in);
  if (!setting.value) return std::nullopt;
  return setting;
}

}  // namespace

bool mayIncludeOrRewrite(std::string_view lowerText) {
  return lowerText.find("include") != std::string_view::npos || lowerText.find("insteadof") != std::string_view::npos;
}

std::optional<std::vector<ConfigOrigin>> plainRemoteSettings(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), base::lowerAscii);
  if (mayIncludeOrRewrite(lower) || hasUncertainBytes(text)) return std::nullopt;
  std::vector<ConfigOrigin> settings;
  std::optional<std::string> section;
  Cursor in{text};
  for (;;) {
    in.skipBlanks();
    if (in.atEnd()) return settings;
    const char c = in.peek();
    if (c == '\n') {
      in.next();
    } else if (c == '#' || c == ';') {
      in.skipLine();
    } else if (c == '[') {
      in.next();
      section = readSectionHeader(in);
      if (!section || !restOfLineIsBlank(in)) return std::nullopt;
    } else {
      if (!isLetter(c) || !section) return std::nullopt;
      std::optional<Setting> setting = readSetting(in);
      if (!setting) return std::nullopt;
      if (!section->starts_with("remote.")) continue;
      if (setting->variable == "url" && (!setting->value || !setting->value->plain)) return std::nullopt;
      ConfigOrigin entry;
      entry.Key = *section + "." + setting->variable;
      if (setting->value) entry.Value = std::move(setting->value->text);
      settings.push_back(std::move(entry));
    }
  }
}

}  // namespace qel::git
