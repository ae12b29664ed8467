// A slow, plainly recursive matcher for the glob dialect of ignore rules, written from
// the dialect's description alone, to check the compiled matcher against on short inputs.
#pragma once

#include <string_view>

namespace qel::fuzz {

// Whether the whole name matches; a malformed pattern matches nothing.
bool referenceGlobMatch(std::u32string_view pattern, std::u32string_view name);

}  // namespace qel::fuzz
