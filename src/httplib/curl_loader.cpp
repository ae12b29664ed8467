#include "httplib/curl_loader.hpp"

namespace qel::httplib {

base::Result<const CurlApi*> Curl() {
  // Never destroyed: a client living in static storage may still need it at exit.
  static const auto* loaded = new base::Result<CurlApi>(loadCurl());
  if (!*loaded) return base::fail(loaded->error());
  return &**loaded;
}

}  // namespace qel::httplib
