// Small text helpers every module may use: UTF-8 code points, Unicode white space and
// fields (as the ignore rules read them), ASCII classes of bytes, trimming and prefixes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel::base {

// A byte that starts no valid UTF-8 sequence stands for itself as this value plus the
// byte, above any code point, so that no two different texts decode alike.
inline constexpr char32_t kInvalidByteBase = 0x110000;

// The code points of a text.
std::u32string decodeUtf8(std::string_view text);

// White space as Unicode defines it: the ASCII controls \t \n \v \f \r, the blank, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool isUnicodeSpace(char32_t c);

// The text without white space at either end.
std::string_view trimSpace(std::string_view text);

// The text without the given bytes at either end; by default the ASCII white space of the
// C locale (blank, \t, \n, \v, \f, \r).
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
std::string_view trimmed(std::string_view text, std::string_view blanks = kAsciiSpace);

// Classes of single bytes, ASCII only and the same in every locale (a byte above 0x7f is in
// none of them).
inline bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// A blank or a tab.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
// One of kAsciiSpace: the white space of the C locale.
inline bool isAsciiSpace(char c) { return kAsciiSpace.find(c) != std::string_view::npos; }

// The ASCII letter in lower case; any other byte unchanged.
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text begins with prefix, ASCII letters compared without regard to case (prefix in
// lower case).
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix);

// The pieces of the text between runs of white space; none for a blank text.
std::vector<std::string_view> splitFields(std::string_view text);

}  // namespace qel::base
