#include "httplib/curl_loader.hpp"

namespace qel::httplib {

base::Result<const CurlApi*> Curl() {
  static const base::Result<CurlApi> loaded = loadCurl();
  if (!loaded) return base::fail(loaded.error());
  return &*loaded;
}

}  // namespace qel::httplib
