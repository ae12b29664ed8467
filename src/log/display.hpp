// Showing text that came from elsewhere (a server's answer, a folder name) on the terminal
// or inside a command the user is told to type, so that it can steer neither.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qel::log {

// True when the text holds a control character of the kinds printable() removes.
bool hasControlCharacters(std::string_view text);

// The text without control characters: C0 controls, DEL, C1 controls (encoded in UTF-8 or
// as lone bytes, which some terminals obey) and the invisible bidirectional overrides. An
// escape sequence loses its ESC and so becomes harmless visible text.
std::string printable(std::string_view text);

// The text as it stands when it holds no control character; otherwise in double quotes
// with backslash escapes (\a \b \t \n \v \f \r \" \\ by letter, any other control byte as three
// octal digits: "lint\nperf", "\033[2J"), the way git shows such a path, so that a listing shows
// exactly which bytes a name holds.
std::string quoteControls(std::string_view text);

// The shell a suggested command is meant for.
enum class Shell { Posix, Windows };
inline constexpr Shell kUserShell = platform::kWindowsShells ? Shell::Windows : Shell::Posix;

// One argument of a command line the user is told to type. A value of letters, digits,
// blanks and the usual punctuation of names and addresses is put in double quotes, which
// every shell (sh, cmd, PowerShell) takes literally for it. Anything else is put in single
// quotes for a POSIX shell ('\'' for an embedded quote); for Windows, where cmd and
// PowerShell share no safe quoting, and for a value holding control characters, which no
// command line could show, there is nothing.
std::optional<std::string> shellArgument(std::string_view value, Shell shell = kUserShell);

}  // namespace qel::log
