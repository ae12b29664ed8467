// How a scalar is written in the configuration file so that it reads back as the same
// value: plain where YAML allows it, double-quoted with escapes everywhere else.
#pragma once

#include <string>
#include <string_view>

namespace qel::config {

// True when a plain YAML scalar with this text would be taken for something other than
// text: a null, a boolean (YAML 1.1 spellings included), an integer, a float, a date,
// or a merge key. Such text must be quoted to stay text.
bool resolvesToNonText(std::string_view text);

// True when the text can stand unquoted as a block-context value (or map key) without
// changing its meaning to the reader's grammar. Says nothing about its resolved type.
bool isPlainSafe(std::string_view text);

// The same question inside a flow collection ("[a, b]"), where ",[]{}" are indicators.
bool isFlowPlainSafe(std::string_view text);

// The double-quoted form, escaping quotes, backslashes, control and line-break characters.
std::string doubleQuoted(std::string_view text);

// A text value as written: plain when that keeps it text, double-quoted otherwise.
std::string textScalar(std::string_view text);

// A non-text scalar (a number or boolean written by hand) as written: its own plain text
// where the grammar allows, so that it stays what it was; quoted as a last resort.
std::string plainScalar(std::string_view text);

}  // namespace qel::config
