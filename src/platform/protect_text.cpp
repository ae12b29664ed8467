#include "platform/protect_text.hpp"

#include <openssl/evp.h>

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
  if (text.substr(0, mark.size()) != mark) {
    if (!isProtected(text)) return base::fail("data is not protected");
    size_t end = text.find(':', kMark.size());
    return base::fail("unsupported protection scheme: " + std::string(text.substr(kMark.size(), end - kMark.size())));
  }
  auto bytes = base64Decode(text.substr(mark.size()));
  if (!bytes) return base::fail(bytes.error().wrap("protected data is damaged"));
  return bytes;
}

std::string base64Encode(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

base::Result<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return base::fail("invalid Base64 length");
  for (char c : text) {
    bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                 c == '/' || c == '=';
    if (!valid) return base::fail("invalid Base64 character");
  }
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  if (text.substr(0, text.size() - padding).find('=') != std::string_view::npos) {
    return base::fail("invalid Base64 padding");
  }
  std::string bytes(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return base::fail("invalid Base64");
  // EVP_DecodeBlock counts the padding as zero bytes.
  bytes.resize(static_cast<size_t>(n) - padding);
  return bytes;
}

}  // namespace protect
}  // namespace qel::platform
