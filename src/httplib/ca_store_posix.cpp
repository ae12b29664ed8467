/*
 * Chooses the certificate store from the environment and the file system, counting whatever exists
 * and is not a directory as a file.
 */
#include "httplib/ca_store.hpp"
#include "platform/platform.hpp"

namespace qel::httplib {

CAStore systemCAStore() {
  return chooseCAStore(CAInputs{
      platform::getEnv("SSL_CERT_FILE"),
      platform::getEnv("SSL_CERT_DIR"),
      [](const std::string& path) { return platform::exists(path) && !platform::isDirectory(path); },
      [](const std::string& path) { return platform::isDirectory(path); },
  });
}

}  // namespace qel::httplib
