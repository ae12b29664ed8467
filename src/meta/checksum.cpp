#include "meta/checksum.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>

#include <fmt/format.h>

namespace qel::meta {
namespace {

constexpr size_t kHexDigits = 64;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

#ifdef _WIN32
// The system's own SHA-256 (no OpenSSL in the Windows build).
std::string SHA256Hex(std::string_view bytes) {
  unsigned char digest[32];
  unsigned int length = sizeof digest;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return "";
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  for (size_t at = 0; done && at < bytes.size();) {
    ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - at, 1u << 30));
    done = BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)), chunk, 0));
    at += chunk;
  }
  done = done && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, length, 0));
  if (hash != nullptr) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!done) return "";
#else
std::string SHA256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest cannot fail for SHA-256 on bytes in memory short of running out of it.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
#endif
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
