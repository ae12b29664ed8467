/*
 * Reads UTF-8 text one code point at a time and builds trimming and splitting on that walk.
 * decodeUtf8, trimSpace and splitFields step through the text with decodeAt, which advances by one
 * to four bytes even on malformed input, so their loops end. The views handed back point into the
 * caller's text and are valid only as long as it is. trimmed and startsWithNoCase work on plain
 * bytes instead.
 */
#include "base/text.hpp"

namespace qel::base {
namespace {

struct Decoded {
  char32_t value;
  size_t length;
};

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One code point at pos, or the single byte marked invalid.
Decoded decodeAt(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const Decoded invalid{kInvalidByteBase + lead, 1};
  if (lead < 0x80) return {lead, 1};
  // Length, payload bits of the lead byte, and the smallest value that needs this length.
  struct Form {
    unsigned char mask, tag;
    size_t length;
    char32_t minimum;
  };
  static constexpr Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  const Form* form = nullptr;
  for (const Form& f : kForms) {
    // The tags exclude each other, so at most one form matches. A stray continuation byte (0x80 to
    // 0xBF) or a lead from 0xF8 up matches none.
    if ((lead & f.mask) == f.tag) form = &f;
  }
  if (!form) return invalid;
  const size_t length = form->length;
  // Keeps the payload bits: for C3 A9 the lead gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t value = lead & static_cast<unsigned char>(~form->mask);
  if (pos + length > text.size()) return invalid;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(b)) return invalid;
    value = (value << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (C0 80 would give 0, below 0x80), surrogates and values past the last
  // code point. Just the lead byte is consumed then, so the bytes after it are decoded afresh.
  if (value < form->minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  return {value, length};
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    Decoded d = decodeAt(text, pos);
    out.push_back(d.value);
    pos += d.length;
  }
  return out;
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    Decoded d = decodeAt(text, pos);
    if (!isUnicodeSpace(d.value)) {
      // Until a non-space is found begin equals text.size(), a value pos never has inside the
      // loop.
      if (begin == text.size()) begin = pos;
      end = pos + d.length;
    }
    pos += d.length;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    Decoded d = decodeAt(text, pos);
    if (isUnicodeSpace(d.value)) {
      if (start != std::string_view::npos) fields.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += d.length;
  }
  if (start != std::string_view::npos) fields.push_back(text.substr(start));
  return fields;
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  // Only text is folded: an upper-case letter in lowerPrefix would never match.
  for (size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (lowerAscii(text[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

}  // namespace qel::base
