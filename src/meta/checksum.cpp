#include "meta/checksum.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

namespace qel::meta {
namespace {

constexpr size_t kHexDigits = 64;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string SHA256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest cannot fail for SHA-256 on bytes in memory short of running out of it.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

base::Result<std::string> parseSHA256File(std::string_view text) {
  if (text.size() >= 1 && text.back() == '\n') text.remove_suffix(1);
  if (text.size() >= 1 && text.back() == '\r') text.remove_suffix(1);
  auto invalid = [] { return base::fail("invalid SHA-256 digest file"); };
  if (text.size() < kHexDigits) return invalid();
  std::string digest;
  for (size_t i = 0; i < kHexDigits; ++i) {
    if (!isHex(text[i])) return invalid();
    digest += lower(text[i]);
  }
  std::string_view rest = text.substr(kHexDigits);
  // One line only: a second line would mean a list of files, not this file's digest.
  if (rest.find('\n') != std::string_view::npos) return invalid();
  if (!rest.empty() && !isBlank(rest.front())) return invalid();
  return digest;
}

}  // namespace qel::meta
