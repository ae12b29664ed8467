// Turning a Config into the text of the configuration file and back.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/config.hpp"

namespace qel::config {

// The file text: block style, four-space indentation, record keys in field order, every
// key written, map keys sorted. Passwords are written protected; the protected form of
// each is remembered in the remote so that the next encoding yields the same bytes.
base::Result<std::string> encodeConfig(Config& config);

// Reads the file text leniently (unknown keys ignored, missing keys empty); a syntax error
// or a value of the wrong kind gives an error naming its line and column. Protected
// passwords are turned back into clear ones.
base::Result<Config> decodeConfig(std::string_view text);

}  // namespace qel::config
