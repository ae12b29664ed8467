/*
 * Turns a scheme's raw bytes into printable text and back. encode puts the mark, scheme and colon
 * before the Base64; decode demands that same prefix before it hands the rest to base64Decode, so
 * a caller must pass the scheme it encoded with. Nothing here encrypts or keeps state between
 * calls, and failures come back as error results.
 */
#include "platform/protect_text.hpp"

#include <cstdint>

#include "platform/platform.hpp"

namespace qel::platform {

bool isProtected(std::string_view text) { return text.substr(0, protect::kMark.size()) == protect::kMark; }

namespace protect {

std::string encode(std::string_view scheme, std::string_view bytes) {
  std::string text(kMark);
  text += scheme;
  text += ':';
  text += base64Encode(bytes);
  return text;
}

base::Result<std::string> decode(std::string_view scheme, std::string_view text) {
  std::string mark(kMark);
  mark += scheme;
  mark += ':';
  // The colon is part of the comparison, so a scheme whose name merely begins with the expected
  // one does not match.
  if (text.substr(0, mark.size()) != mark) {
    if (!isProtected(text)) return base::fail("data is not protected");
    size_t end = text.find(':', kMark.size());
    // Without a second colon, end is npos and the count stays huge after the subtraction; substr
    // clamps it, so the message names the whole remainder.
    return base::fail("unsupported protection scheme: " + std::string(text.substr(kMark.size(), end - kMark.size())));
  }
  auto bytes = base64Decode(text.substr(mark.size()));
  if (!bytes) return base::fail(bytes.error().wrap("protected data is damaged"));
  return bytes;
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string text;
  text.reserve(4 * ((bytes.size() + 2) / 3));
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    // The unsigned char cast stops bytes from 0x80 up sign-extending over the earlier ones;
    // missing bytes count as zero.
    for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n input bytes fill n + 1 characters, the rest is padding: the single byte 0x41 gives group
    // 0x410000, sextets 16 and 16, hence "QQ==".
    for (size_t k = 0; k < 4; ++k) text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return text;
}

base::Result<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return base::fail("invalid Base64 length");
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t padding = 0;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      // Padding only at the very end, at most two, and nothing after it.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++padding;
        // Shifting for padding too keeps the real bytes at the top of the 24 bits, where the
        // output loop takes them: "QQ==" yields 0x410000 and one byte, 0x41.
        group <<= 6;
        continue;
      }
      int value = sextet(c);
      if (value < 0 || padding > 0) return base::fail(c == '=' ? "invalid Base64 padding" : "invalid Base64 character");
      group = (group << 6) | static_cast<uint32_t>(value);
    }
    for (size_t k = 0; k < 3 - padding; ++k) bytes += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
  }
  return bytes;
}

}  // namespace protect
}  // namespace qel::platform
