// SHA-256 on Windows, by the system's own cryptography (the Windows build has no OpenSSL).
#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>

#include <algorithm>

#include "platform/platform.hpp"

namespace qel::platform {

std::optional<Sha256Digest> sha256(std::string_view bytes) {
  Sha256Digest digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  // The system takes a length of 32 bits: larger inputs go in pieces.
  for (size_t at = 0; done && at < bytes.size();) {
    ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - at, 1u << 30));
    done = BCRYPT_SUCCESS(
        ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)), chunk, 0));
    at += chunk;
  }
  done = done && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  if (hash != nullptr) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!done) return std::nullopt;
  return digest;
}

}  // namespace qel::platform
