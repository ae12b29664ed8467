// libcurl's entry points, resolved once on first use: loaded at run time on POSIX, so that a
// command that makes no request never loads it; linked statically on Windows.
#pragma once

#include <curl/curl.h>

#include "base/error.hpp"

namespace qel::httplib {

struct CurlApi {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_share_init) share_init;
  decltype(&curl_share_setopt) share_setopt;
  decltype(&curl_share_cleanup) share_cleanup;
};

// The entry points, with the library initialised; the first call loads it and every later
// call gives the same table, or the same error.
base::Result<const CurlApi*> Curl();

// Loads and initialises the library; one implementation per system, called once by Curl().
base::Result<CurlApi> loadCurl();

}  // namespace qel::httplib
