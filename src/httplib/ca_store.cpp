#include "httplib/ca_store.hpp"

#include <array>

namespace qel::httplib {
namespace {

// In the order they are tried; a machine rarely has more than one.
constexpr std::array<const char*, 5> kBundles = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL (the extracted store)
    "/etc/ssl/cert.pem",                                  // Alpine
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
};
constexpr const char* kFolder = "/etc/ssl/certs";

std::optional<std::string> given(const std::optional<std::string>& value) {
  if (value && !value->empty()) return value;
  return std::nullopt;
}

}  // namespace

CAStore chooseCAStore(const CAInputs& inputs) {
  CAStore store{given(inputs.CertFile), given(inputs.CertDir)};
  for (const char* bundle : kBundles) {
    if (store.File) break;
    if (inputs.IsFile(bundle)) store.File = bundle;
  }
  if (!store.Folder && inputs.IsFolder(kFolder)) store.Folder = kFolder;
  return store;
}

}  // namespace qel::httplib
