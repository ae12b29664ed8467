#include "corvan/json_lookup.hpp"

namespace qel::corvan {
namespace {

constexpr int kMaxDepth = 10000;

bool tooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    }
    if (c == ']' || c == '}') --depth;
  }
  return false;
}

// The key as it compares: ASCII letters in lower case, and the Kelvin sign and the long s,
// which fold to "k" and "s" under Unicode simple folding, as those letters.
std::string foldKey(std::string_view key) {
  std::string folded;
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (key.substr(i, 3) == "\xE2\x84\xAA") {
      folded += 'k';
      i += 2;
    } else if (key.substr(i, 2) == "\xC5\xBF") {
      folded += 's';
      i += 1;
    } else {
      folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
  }
  return folded;
}

}  // namespace

base::Result<Json> ParseJson(std::string_view text) {
  if (tooDeep(text)) return base::fail("exceeded max depth");
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    size_t tagEnd = what.find("] ");
    return base::fail(std::string(tagEnd == std::string_view::npos ? what : what.substr(tagEnd + 2)));
  }
}

const Json* FindField(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  std::string wanted = foldKey(name);
  const Json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == name || foldKey(it.key()) == wanted) found = &it.value();
  }
  return found;
}

}  // namespace qel::corvan
