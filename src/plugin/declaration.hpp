// Decoding a plugin's settings declaration. Decoding is lenient: a document that does not
// parse declares nothing, and a field of the wrong type keeps its zero value.
#pragma once

#include <string_view>

#include "plugin/types.hpp"

namespace qel::plugin {

Config decodeJsonConfig(std::string_view text);
Config decodeYamlConfig(std::string_view text);

}  // namespace qel::plugin
