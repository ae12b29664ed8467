/*
 * Builds request URLs from an endpoint, a path and query pairs. GenerateURL joins the base from
 * GenerateHTTPServer, the path and the output of EncodeQuery. The path is not escaped on the way,
 * so variable segments must go through PathEscape beforehand.
 */
#include "httplib/url.hpp"

#include <map>

namespace qel::httplib {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Writes the high four bits, then the low four: "/" (0x2F) becomes "%2F".
void appendEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

}  // namespace

// Username and Password never enter the URL. The default port depends on the scheme: 443 is
// dropped for https but kept for http.
std::string GenerateHTTPServer(const HTTPServer& server) {
  std::string url = server.Schema + "://" + server.Host;
  bool customHttp = server.Schema == "http" && !server.Port.empty() && server.Port != "80";
  bool customHttps = server.Schema == "https" && !server.Port.empty() && server.Port != "443";
  if (customHttp || customHttps) url += ":" + server.Port;
  return url;
}

std::string GenerateURL(const HTTPServer& server, std::string_view path, const std::vector<QueryPair>& pairs) {
  std::string url = GenerateHTTPServer(server);
  url += path;
  if (!pairs.empty()) url += "?" + EncodeQuery(pairs);
  return url;
}

std::string EncodeQuery(const std::vector<QueryPair>& pairs) {
  // The map sorts the keys and each vector keeps its values' order: b=2, a=1, b=1 gives
  // "a=1&b=2&b=1".
  std::map<std::string, std::vector<std::string>> byKey;
  for (const auto& [key, value] : pairs) byKey[key].push_back(value);
  std::string out;
  for (const auto& [key, values] : byKey) {
    std::string escapedKey = QueryEscape(key);
    for (const auto& value : values) {
      if (!out.empty()) out += '&';
      out += escapedKey + "=" + QueryEscape(value);
    }
  }
  return out;
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9".
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

std::string PathEscape(std::string_view text) {
  static constexpr std::string_view kKept = "$&+:=@";
  std::string out;
  for (unsigned char c : text) {
    // A blank becomes "%20" here and "+" stays literal, whereas QueryEscape uses "+" for a blank
    // and so writes a real plus as "%2B".
    if (isUnreserved(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

}  // namespace qel::httplib
