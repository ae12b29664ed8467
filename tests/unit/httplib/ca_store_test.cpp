// The certificate authorities a request trusts, chosen over a made-up machine: which files
// and folders exist is the test's to say, so every distribution's layout is tried here.
#include "httplib/ca_store.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qel::httplib {
namespace {

struct Case {
  std::string name;
  std::optional<std::string> certFile;
  std::optional<std::string> certDir;
  std::set<std::string> files;
  std::set<std::string> folders;
  std::optional<std::string> wantFile;
  std::optional<std::string> wantFolder;
};

TEST(CAStore, TheEnvironmentWinsThenTheUsualPlacesInOrder) {
  const std::string debian = "/etc/ssl/certs/ca-certificates.crt";
  const std::string fedora = "/etc/pki/tls/certs/ca-bundle.crt";
  const std::string fedoraExtracted = "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem";
  const std::string alpine = "/etc/ssl/cert.pem";
  const std::string suse = "/etc/ssl/ca-bundle.pem";
  const std::string folder = "/etc/ssl/certs";
  const Case cases[] = {
      {"debian", {}, {}, {debian}, {folder}, debian, folder},
      {"fedora", {}, {}, {fedora, fedoraExtracted}, {}, fedora, {}},
      {"fedora, extracted store only", {}, {}, {fedoraExtracted}, {}, fedoraExtracted, {}},
      {"alpine", {}, {}, {alpine}, {folder}, alpine, folder},
      {"opensuse", {}, {}, {suse}, {folder}, suse, folder},
      {"nothing anywhere", {}, {}, {}, {}, {}, {}},
      {"a folder of that name that is no bundle", {}, {}, {}, {folder, debian}, {}, folder},
      {"SSL_CERT_FILE over the bundle", "/private/ca.pem", {}, {debian}, {folder}, "/private/ca.pem", folder},
      {"SSL_CERT_DIR over the folder", {}, "/private/certs", {debian}, {folder}, debian, "/private/certs"},
      {"both given", "/private/ca.pem", "/private/certs", {debian}, {folder}, "/private/ca.pem", "/private/certs"},
      {"empty values count as unset", "", "", {alpine}, {folder}, alpine, folder},
      // Taken as given even when missing: the request then fails on the named file, which
      // says more than a silent fall-back to the system's authorities.
      {"a missing SSL_CERT_FILE", "/nonexistent.pem", {}, {debian}, {}, "/nonexistent.pem", {}},
  };
  for (const Case& c : cases) {
    CAStore store = chooseCAStore(CAInputs{
        c.certFile,
        c.certDir,
        [&](const std::string& path) { return c.files.count(path) > 0; },
        [&](const std::string& path) { return c.folders.count(path) > 0; },
    });
    EXPECT_EQ(store.File, c.wantFile) << c.name;
    EXPECT_EQ(store.Folder, c.wantFolder) << c.name;
  }
}

}  // namespace
}  // namespace qel::httplib
