// Control characters removed or escaped, and values quoted for suggested commands.
#include "log/display.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "platform/platform.hpp"

namespace qel::log {
namespace {

// One character of the text: a whole UTF-8 sequence, or a single byte that is not part of
// a valid one (codePoint then absent).
struct Piece {
  size_t length = 1;
  std::optional<char32_t> codePoint;
};

Piece nextPiece(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) return {1, lead};
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not valid UTF-8.
  if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return {};
  return {length, value};
}

bool isBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(std::string_view text, const Piece& piece, size_t at) {
  if (!piece.codePoint) {
    // A lone byte 0x80-0x9F is a C1 control to a terminal that reads 8-bit text.
    uint8_t raw = static_cast<uint8_t>(text[at]);
    return raw >= 0x80 && raw <= 0x9F;
  }
  char32_t c = *piece.codePoint;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c);
}

// Characters that sh, cmd and PowerShell all take literally between double quotes.
bool isPlainAscii(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" @._-+,:/=").find(c) != std::string_view::npos;
}

// A name or address that needs no more than double quotes anywhere: plain ASCII, or
// letters beyond ASCII except the typographic quotes PowerShell reads as quote marks.
bool isPlain(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    Piece piece = nextPiece(text, at);
    if (!piece.codePoint || isControl(text, piece, at)) return false;
    char32_t c = *piece.codePoint;
    if (c < 0x80 ? !isPlainAscii(static_cast<char>(c)) : (c >= 0x2018 && c <= 0x201F)) return false;
    at += piece.length;
  }
  return true;
}

void appendEscaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: out += fmt::format("\\{:03o}", static_cast<uint8_t>(c)); break;
    }
  }
}

}  // namespace

bool hasControlCharacters(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    Piece piece = nextPiece(text, at);
    if (isControl(text, piece, at)) return true;
    at += piece.length;
  }
  return false;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    Piece piece = nextPiece(text, at);
    if (!isControl(text, piece, at)) out.append(text.substr(at, piece.length));
    at += piece.length;
  }
  return out;
}

std::string quoteControls(std::string_view text) {
  if (!hasControlCharacters(text)) return std::string(text);
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    Piece piece = nextPiece(text, at);
    std::string_view bytes = text.substr(at, piece.length);
    if (isControl(text, piece, at) || bytes == "\"" || bytes == "\\") {
      appendEscaped(out, bytes);
    } else {
      out.append(bytes);
    }
    at += piece.length;
  }
  out += '"';
  return out;
}

std::optional<std::string> shellArgument(std::string_view value, Shell shell) {
  if (isPlain(value)) return fmt::format("\"{}\"", value);
  if (shell == Shell::Windows || hasControlCharacters(value)) return std::nullopt;
  return platform::posixSingleQuoted(value);
}

}  // namespace qel::log
