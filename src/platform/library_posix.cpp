// Shared libraries loaded at run time, on POSIX systems.
#include <dlfcn.h>

#include "platform/platform.hpp"

namespace qel::platform {

base::Result<void*> loadLibrary(const char* name) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return base::fail(libraryError());
  return library;
}

void* librarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

std::string libraryError() {
  const char* words = ::dlerror();
  return words == nullptr ? std::string() : std::string(words);
}

}  // namespace qel::platform
