// Reading a server address the way a URL parser reads it: scheme, host name and port,
// with the parser's own errors for addresses it refuses.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::install {

struct ServerURL {
  std::string Scheme;    // lower case; empty when the text has none
  std::string Hostname;  // without port and IPv6 brackets; empty when there is no authority
  std::string Port;      // empty when none is written
};

// "https://host:8443/x" gives https, host, 8443; "//host:8080" gives no scheme; a bare
// "host" is a path, so its host name is empty. Errors read "parse \"<text>\": <reason>".
base::Result<ServerURL> parseServerURL(std::string_view text);

}  // namespace qel::install
