/*
 * Computes SHA-256 digests as hex text and reads the expected digest out of a digest file. Both
 * give lower case, so the two can be compared as plain strings.
 */
#include "meta/checksum.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/platform.hpp"

namespace qel::meta {
namespace {

constexpr size_t kHexDigits = 64;

}  // namespace

std::string SHA256Hex(std::string_view bytes) {
  auto digest = platform::sha256(bytes);
  // A failed computation gives empty text, which cannot equal a parsed digest of 64 digits.
  if (!digest) return "";
  std::string hex;
  for (unsigned char byte : *digest) hex += fmt::format("{:02x}", byte);
  return hex;
}

base::Result<std::string> parseSHA256File(std::string_view text) {
  if (text.size() >= 1 && text.back() == '\n') text.remove_suffix(1);
  if (text.size() >= 1 && text.back() == '\r') text.remove_suffix(1);
  auto invalid = [] { return base::fail("invalid SHA-256 digest file"); };
  if (text.size() < kHexDigits) return invalid();
  std::string digest;
  for (size_t i = 0; i < kHexDigits; ++i) {
    if (!base::isHexDigit(text[i])) return invalid();
    digest += base::lowerAscii(text[i]);
  }
  std::string_view rest = text.substr(kHexDigits);
  // One line only: a second line would mean a list of files, not this file's digest.
  if (rest.find('\n') != std::string_view::npos) return invalid();
  // A 65th hex digit lands here and is refused, so a longer digest is not cut to fit.
  if (!rest.empty() && !base::isBlank(rest.front())) return invalid();
  return digest;
}

}  // namespace qel::meta
