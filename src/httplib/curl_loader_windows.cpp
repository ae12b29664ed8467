#include "httplib/curl_loader.hpp"

#include <fmt/format.h>

// libcurl is linked statically here (CURL_STATICLIB), so its entry points are taken directly.
namespace qel::httplib {

base::Result<CurlApi> loadCurl() {
  if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return base::fail(fmt::format("cannot initialise libcurl: {}", curl_easy_strerror(code)));
  }
  return CurlApi{&curl_easy_init,     &curl_easy_setopt,  &curl_easy_perform,   &curl_easy_getinfo,
                 &curl_easy_cleanup,  &curl_easy_strerror, &curl_slist_append,  &curl_slist_free_all,
                 &curl_share_init,    &curl_share_setopt, &curl_share_cleanup};
}

}  // namespace qel::httplib
