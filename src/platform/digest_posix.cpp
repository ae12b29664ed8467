// SHA-256 on POSIX systems, by the OpenSSL library the executable links for its connections.
#include <openssl/evp.h>

#include "platform/platform.hpp"

namespace qel::platform {

std::optional<Sha256Digest> sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // EVP_Digest cannot fail for SHA-256 on bytes in memory short of running out of it.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return std::nullopt;
  if (length != digest.size()) return std::nullopt;
  return digest;
}

}  // namespace qel::platform
