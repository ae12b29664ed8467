// Per-user data protection on POSIX systems: AES-256-GCM with a random key that only the
// user can read, kept in ~/.qel/key and made on first use.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/platform.hpp"
#include "platform/posix_support.hpp"
#include "platform/protect_text.hpp"

namespace qel::platform {
namespace {

constexpr std::string_view kScheme = "aesgcm1";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Anything but a regular file of the key's size (a planted link to a device, a FIFO) is
// refused before more than a key's worth is read, and without waiting for a writer.
Result<std::string> readKey(const std::string& path) {
  auto key = readRegularFile(path, kKeySize);
  if (!key) return base::fail(key.error().wrap("protection key " + path + " is unusable"));
  if (key->size() != kKeySize) return base::fail("protection key " + path + " is damaged");
  return key;
}

// Publishes a complete key under its final name in one step (link fails if the name is
// taken), so that two processes starting at once agree on one key and neither ever reads
// a half-written file.
Result<std::string> createKey(const std::string& folder, const std::string& path) {
  TRY(makeDirs(folder, 0700));
  std::string key(kKeySize, '\0');
  if (RAND_bytes(bytesOf(key), static_cast<int>(key.size())) != 1) return base::fail("no random bytes for a key");
  TRY_ASSIGN(TempFile temp, TempFile::create(folder, "key-*", 0600));
  TRY(temp.write(key));
  TRY(temp.sync());
  TRY(temp.close());
  if (::link(temp.path().c_str(), path.c_str()) != 0) {
    int err = errno;
    if (err == EEXIST) return readKey(path);
    return base::fail(posix::systemError("link", path, err));
  }
  return key;
}

Result<std::string> userKey(bool create) {
  TRY_ASSIGN(std::string home, homeDir());
  std::string folder = joinPath(home, ".qel");
  std::string path = joinPath(folder, "key");
  if (exists(path)) return readKey(path);
  if (!create) return base::fail("protection key " + path + " not found");
  return createKey(folder, path);
}

Result<std::string> seal(const std::string& key, std::string_view clear) {
  std::string nonce(kNonceSize, '\0');
  if (RAND_bytes(bytesOf(nonce), static_cast<int>(nonce.size())) != 1) return base::fail("no random bytes for a nonce");
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string sealed = nonce;
  sealed.resize(kNonceSize + clear.size() + kTagSize);
  unsigned char* body = bytesOf(sealed) + kNonceSize;
  int len = 0, tail = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(kScheme), static_cast<int>(kScheme.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), body, &len, bytesOf(clear), static_cast<int>(clear.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + clear.size()) == 1;
  if (!ok) return base::fail("protect data: encryption failed");
  return sealed;
}

Result<std::string> open(const std::string& key, std::string_view sealed) {
  if (sealed.size() < kNonceSize + kTagSize) return base::fail("unprotect data: protected data is damaged");
  std::string_view nonce = sealed.substr(0, kNonceSize);
  std::string_view body = sealed.substr(kNonceSize, sealed.size() - kNonceSize - kTagSize);
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  std::string clear(body.size(), '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(kScheme), static_cast<int>(kScheme.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), bytesOf(clear), &len, bytesOf(body), static_cast<int>(body.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytesOf(tag)) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), bytesOf(clear) + len, &tail) == 1;
  if (!ok) return base::fail("unprotect data: wrong key or damaged data");
  return clear;
}

}  // namespace

Result<std::string> protectData(std::string_view clear) {
  TRY_ASSIGN(std::string key, userKey(true));
  TRY_ASSIGN(std::string sealed, seal(key, clear));
  return protect::encode(kScheme, sealed);
}

Result<std::string> unprotectData(std::string_view protectedText) {
  TRY_ASSIGN(std::string sealed, protect::decode(kScheme, protectedText));
  TRY_ASSIGN(std::string key, userKey(false));
  return open(key, sealed);
}

}  // namespace qel::platform
