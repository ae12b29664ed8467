// libcurl loaded at run time, so that a command that makes no request never loads it.
#include <fmt/format.h>

#include "httplib/curl_loader.hpp"
#include "platform/platform.hpp"

namespace qel::httplib {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// Gives the address the exact type of libcurl's own declaration, so calls through the table keep
// the header's signature. A name that isn't found leaves out null and returns false.
template <class F>
bool resolve(void* library, const char* name, F& out) {
  void* symbol = platform::librarySymbol(library, name);
  out = reinterpret_cast<F>(symbol);
  return symbol != nullptr;
}

}  // namespace

base::Result<CurlApi> loadCurl() {
  auto loaded = platform::loadLibrary(kLibrary);
  if (!loaded) return base::fail(fmt::format("cannot load {}: {}", kLibrary, loaded.error().message()));
  void* library = *loaded;
  CurlApi api{};
  decltype(&curl_global_init) globalInit = nullptr;
  // The chain stops at the first name that fails, so no later lookup comes between that failure
  // and the libraryError() call that explains it.
  bool complete = resolve(library, "curl_global_init", globalInit) &&
                  resolve(library, "curl_easy_init", api.easy_init) &&
                  resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                  resolve(library, "curl_easy_perform", api.easy_perform) &&
                  resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                  resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                  resolve(library, "curl_easy_strerror", api.easy_strerror) &&
                  resolve(library, "curl_slist_append", api.slist_append) &&
                  resolve(library, "curl_slist_free_all", api.slist_free_all) &&
                  resolve(library, "curl_share_init", api.share_init) &&
                  resolve(library, "curl_share_setopt", api.share_setopt) &&
                  resolve(library, "curl_share_cleanup", api.share_cleanup);
  // Checked before globalInit is called, since that pointer is null when its lookup failed; a
  // table with gaps never reaches a caller.
  if (!complete) return base::fail(fmt::format("cannot use {}: {}", kLibrary, platform::libraryError()));
  // globalInit stays out of CurlApi because it is needed only here: Curl() keeps the outcome in a
  // static, so handles are made only after it succeeded. The error text can already come from the
  // resolved easy_strerror.
  if (CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return base::fail(fmt::format("cannot initialise {}: {}", kLibrary, api.easy_strerror(code)));
  }
  // The library stays loaded for the life of the process: handles may outlive any scope.
  return api;
}

}  // namespace qel::httplib
