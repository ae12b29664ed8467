// The printable form of protected data, shared by every protection scheme: a mark naming
// the scheme ("qel-protected:aesgcm1:") followed by the Base64 of the scheme's bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::platform::protect {

inline constexpr std::string_view kMark = "qel-protected:";

// kMark + scheme + ":" + Base64 of the bytes.
std::string encode(std::string_view scheme, std::string_view bytes);
// The bytes of a text made by encode with that scheme; a text of another scheme, or one
// whose Base64 is damaged, is an error.
base::Result<std::string> decode(std::string_view scheme, std::string_view text);

std::string base64Encode(std::string_view bytes);
base::Result<std::string> base64Decode(std::string_view text);

}  // namespace qel::platform::protect
