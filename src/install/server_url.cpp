/*
 * Takes a server address apart into scheme, host name and port, or says why it is refused.
 * parseServerURL cuts off the fragment, the scheme and the query in turn, isolates the authority
 * between "//" and the next "/", and drops a user part after checking its characters. checkHost
 * has to pass before unescape runs, since unescape relies on two hex digits after each "%". A
 * plain path comes back with an empty Hostname rather than an error.
 */
#include "install/server_url.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace qel::install {
namespace {

// The text in double quotes, a quote or backslash escaped with a backslash and control
// characters written as escapes, so that a refusal shows exactly which bytes it refused.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a byte such as 0xc3 would compare below 0x20 without this cast, and
    // UTF-8 text would come out as escapes.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      out += fmt::format("\\x{:02x}", u);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// ":" followed by digits, or nothing.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() != ':') return false;
  for (char c : port.substr(1)) {
    if (!base::isAsciiDigit(c)) return false;
  }
  return true;
}

// Characters a host may hold as they stand (besides letters, digits and bytes above 0x7f).
bool hostCharAllowed(char c) {
  if (static_cast<unsigned char>(c) >= 0x80 || base::isAsciiLetter(c) || base::isAsciiDigit(c)) return true;
  return std::string_view("-._~!$&'()*+,;=:[]<>\"%").find(c) != std::string_view::npos;
}

// A bracketed host has its port looked for after the last "]", because the colons inside "[::1]"
// belong to the address.
base::Status checkHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return base::fail("missing ']' in host");
    std::string_view colonPort = host.substr(close + 1);
    if (!validOptionalPort(colonPort)) return base::fail(fmt::format("invalid port {} after host", quoted(colonPort)));
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort)) return base::fail(fmt::format("invalid port {} after host", quoted(colonPort)));
  }
  for (size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '%') {
      // For "a%4" i is 1 and i + 2 equals the size 3, so the cut-off escape is refused before
      // host[i + 2] is read.
      if (i + 2 >= host.size() || !base::isHexDigit(host[i + 1]) || !base::isHexDigit(host[i + 2])) {
        return base::fail(fmt::format("invalid URL escape {}", quoted(host.substr(i, 3))));
      }
    } else if (!hostCharAllowed(c)) {
      return base::fail(fmt::format("invalid character {} in host name", quoted(std::string_view(&host[i], 1))));
    }
  }
  return base::ok();
}

bool validUserinfo(std::string_view userinfo) {
  for (char c : userinfo) {
    if (base::isAsciiLetter(c) || base::isAsciiDigit(c)) continue;
    if (std::string_view("-._:~!$&'()*+,;=%@").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Expects a hex digit: whatever is not 0-9 or a-f is computed as A-F.
int hexValue(char c) {
  if (base::isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Decodes in one pass: "%41" gives 4 * 16 + 1 = 65, an "A", while "%2541" gives "%41" and is not
// decoded again.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

base::Result<ServerURL> parseServerURL(std::string_view text) {
  auto failure = [&](std::string_view reason) {
    return base::fail(fmt::format("parse {}: {}", quoted(text), reason));
  };
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return failure("net/url: invalid control character in URL");
  }
  std::string_view rest = text.substr(0, text.find('#'));

  ServerURL url;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (base::isAsciiLetter(c)) continue;
    if (base::isAsciiDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return failure("missing protocol scheme");
      for (char s : rest.substr(0, i)) url.Scheme += static_cast<char>(base::isAsciiLetter(s) ? (s | 0x20) : s);
      rest = rest.substr(i + 1);
    }
    break;
  }
  rest = rest.substr(0, rest.find('?'));

  if (rest.substr(0, 1) != "/") {
    // Opaque ("mailto:x") or a relative path: no host.
    if (url.Scheme.empty()) {
      std::string_view segment = rest.substr(0, rest.find('/'));
      if (segment.find(':') != std::string_view::npos) return failure("first path segment in URL cannot contain colon");
    }
    return url;
  }
  if (rest.substr(0, 2) != "//" || (url.Scheme.empty() && rest.substr(0, 3) == "///")) return url;

  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find('/'));
  std::string_view host = authority;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (!validUserinfo(authority.substr(0, at))) return failure("net/url: invalid userinfo");
    host = authority.substr(at + 1);
  }
  if (auto checked = checkHost(host); !checked) return failure(checked.error().message());

  std::string_view hostname = host;
  // "[::1]:8080" splits at the colon at 5 into "[::1]" and "8080". In "[::1]" alone the last colon
  // starts ":1]", which is no port, so the host stays whole.
  if (size_t colon = host.rfind(':'); colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
    bool insideBrackets = host.front() == '[' && host.find(']') != std::string_view::npos && colon < host.rfind(']');
    if (!insideBrackets) {
      hostname = host.substr(0, colon);
      url.Port = std::string(host.substr(colon + 1));
    }
  }
  if (hostname.size() >= 2 && hostname.front() == '[' && hostname.back() == ']') {
    hostname = hostname.substr(1, hostname.size() - 2);
  }
  // Decoding comes last so that an escaped colon, as in "h%3a80", stays part of the name and is
  // not taken for the port's.
  url.Hostname = unescape(hostname);
  return url;
}

}  // namespace qel::install
