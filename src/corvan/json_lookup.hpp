// Reading server JSON: parsing with a nesting limit, and finding a record's key in an
// object without regard to letter case.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "corvan/records.hpp"

namespace qel::corvan {

// Parses a response body. Nesting deeper than the limit is refused, so that a hostile
// answer cannot exhaust the stack of the code that walks the value.
base::Result<Json> ParseJson(std::string_view text);

// The value of the key in an object, matched the way a record's field is matched: letter
// case is ignored (including the two non-ASCII letters that fold to "k" and "s"), and of
// several matching keys the last one in the text wins. Null when there is none.
const Json* FindField(const Json& object, std::string_view name);

}  // namespace qel::corvan
