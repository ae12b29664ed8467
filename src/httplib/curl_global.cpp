#include "httplib/curl_global.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

namespace qel::httplib {
namespace {

base::Result<void> initialise() {
  if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return base::fail(fmt::format("cannot initialise libcurl: {}", curl_easy_strerror(code)));
  }
  return {};
}

}  // namespace

base::Result<void> initCurl() {
  // Never cleaned up: a client living in static storage may still make a request at exit.
  static const base::Result<void> outcome = initialise();
  return outcome;
}

}  // namespace qel::httplib
