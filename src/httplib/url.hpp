// A Corvan server endpoint and the request URLs made from it, with the standard escaping
// of query components and single path segments.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::httplib {

// One server endpoint. Every instance is filled by code (from a configured remote or the
// login input); nothing reads it from the environment.
struct HTTPServer {
  std::string Schema;  // "http" or "https"
  std::string Host;    // without port
  std::string Port;    // decimal; empty means the scheme's default
  std::string Username;
  std::string Password;
  bool Debug = false;  // trace every request and response of clients built on it
};

// A query pair; a key may appear more than once.
using QueryPair = std::pair<std::string, std::string>;

// "schema://host" with ":port" only when the port is not the scheme's default; schemes
// other than http and https never get a port.
std::string GenerateHTTPServer(const HTTPServer& server);
// The base URL, then path as it stands, then "?" and the encoded query when pairs is not
// empty.
std::string GenerateURL(const HTTPServer& server, std::string_view path, const std::vector<QueryPair>& pairs = {});

// The standard form encoding of a query: keys in ascending byte order, a repeated key's
// values in the order given, "key=value" items joined by "&".
std::string EncodeQuery(const std::vector<QueryPair>& pairs);
// Form encoding of one key or value: a blank becomes "+", everything but letters, digits
// and "-_.~" becomes a percent escape.
std::string QueryEscape(std::string_view text);
// Escaping of text as one path segment: "/", "?", ";", "," and everything else outside
// letters, digits, "-_.~" and "$&+:=@" become percent escapes.
std::string PathEscape(std::string_view text);

}  // namespace qel::httplib
