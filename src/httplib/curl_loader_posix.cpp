#include <dlfcn.h>

#include <fmt/format.h>

#include "httplib/curl_loader.hpp"

namespace qel::httplib {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

template <class F>
bool resolve(void* library, const char* name, F& out) {
  void* symbol = ::dlsym(library, name);
  out = reinterpret_cast<F>(symbol);
  return symbol != nullptr;
}

}  // namespace

base::Result<CurlApi> loadCurl() {
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return base::fail(fmt::format("cannot load {}: {}", kLibrary, ::dlerror()));
  CurlApi api{};
  decltype(&curl_global_init) globalInit = nullptr;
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
  if (!complete) return base::fail(fmt::format("cannot use {}: {}", kLibrary, ::dlerror()));
  if (CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return base::fail(fmt::format("cannot initialise {}: {}", kLibrary, api.easy_strerror(code)));
  }
  // The library stays loaded for the life of the process: handles may outlive any scope.
  return api;
}

}  // namespace qel::httplib
