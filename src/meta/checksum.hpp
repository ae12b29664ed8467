// SHA-256 digests of downloads and the digest files published beside them.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::meta {

// The SHA-256 digest of the bytes as 64 lower-case hex digits.
std::string SHA256Hex(std::string_view bytes);

// The digest named by a digest file: 64 hex digits, optionally followed by blanks and a
// file name (the layout sha256sum writes), optionally ended by a line end. Given back in
// lower case.
base::Result<std::string> parseSHA256File(std::string_view text);

}  // namespace qel::meta
