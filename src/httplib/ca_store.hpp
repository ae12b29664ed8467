// Which certificate authorities a request trusts. libcurl is built with no bundle of its
// own, so that one executable serves every Linux distribution: the bundle and the folder of
// certificates are found at run time, where the distribution keeps them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qel::httplib {

struct CAStore {
  std::optional<std::string> File;    // a bundle of PEM certificates (CURLOPT_CAINFO)
  std::optional<std::string> Folder;  // a hashed folder of certificates (CURLOPT_CAPATH)
};

// What the choice looks at: the environment's SSL_CERT_FILE and SSL_CERT_DIR (unset or
// empty: not given), and whether a path exists as a file or as a folder.
struct CAInputs {
  std::optional<std::string> CertFile;
  std::optional<std::string> CertDir;
  std::function<bool(const std::string&)> IsFile;
  std::function<bool(const std::string&)> IsFolder;
};

// The environment's file and folder each win over the usual places; otherwise the first
// bundle found where Debian/Ubuntu, Fedora/RHEL, Alpine or openSUSE keep one, and
// /etc/ssl/certs as the folder when it exists.
CAStore chooseCAStore(const CAInputs& inputs);

// The choice for this machine. On Windows only SSL_CERT_FILE is taken: the system's store
// stands in for everything else.
CAStore systemCAStore();

}  // namespace qel::httplib
