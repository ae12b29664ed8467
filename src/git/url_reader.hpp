// Reading a remote URL into its parts without a compiled pattern: every git command that
// passes through in scope reads origin's URL, and compiling a pattern cost more than the
// rest of that start.
#pragma once

#include <optional>
#include <string_view>

namespace qel::git {

// The parts of a URL that reads, as views into the text; a part that is absent is empty.
// The text reads only as a whole, so the whole match is the text itself.
struct UrlParts {
  std::string_view Protocol;
  std::string_view User;
  std::string_view Password;
  std::string_view Host;
  std::string_view Port;
  std::string_view Project;
  std::string_view Repository;
  std::string_view Raw;
};

// The parts urlExpression() gives for the text under leftmost-first matching, byte by byte
// (a byte outside ASCII is one more character that is neither a letter nor a space), or
// nothing when it does not match.
std::optional<UrlParts> readUrlParts(std::string_view text);

}  // namespace qel::git
