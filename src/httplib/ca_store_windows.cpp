#include "httplib/ca_store.hpp"
#include "platform/platform.hpp"

namespace qel::httplib {

// Schannel takes no folder of certificates and finds the system's store by itself: only a
// private bundle named in the environment is passed on.
CAStore systemCAStore() {
  std::optional<std::string> file = platform::getEnv("SSL_CERT_FILE");
  if (file && file->empty()) file.reset();
  return CAStore{file, std::nullopt};
}

}  // namespace qel::httplib
