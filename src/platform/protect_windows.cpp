// Per-user data protection on Windows: the data-protection service (DPAPI) of the
// current user, so that only this user on this machine can read the data back.
#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "platform/windows_support.hpp"
// After windows.h, which it builds on.
#include <wincrypt.h>

namespace qel::platform {
namespace {

constexpr std::string_view kScheme = "dpapi1";
// Ties the data to this tool: another program of the same user calling the service
// without it cannot read the data back by accident.
constexpr char kEntropy[] = "qel-protected";

DATA_BLOB blobOf(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Takes the bytes out of a blob the service allocated, wiping and freeing it.
std::string takeBlob(DATA_BLOB& blob) {
  std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  ::SecureZeroMemory(blob.pbData, blob.cbData);
  ::LocalFree(blob.pbData);
  return bytes;
}

}  // namespace

Result<std::string> protectData(std::string_view clear) {
  DATA_BLOB in = blobOf(clear);
  DATA_BLOB entropy = blobOf(std::string_view(kEntropy, sizeof kEntropy - 1));
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, L"qel", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return base::fail(win::systemError("protect data", ""));
  }
  return protect::encode(kScheme, takeBlob(out));
}

Result<std::string> unprotectData(std::string_view protectedText) {
  TRY_ASSIGN(std::string sealed, protect::decode(kScheme, protectedText));
  DATA_BLOB in = blobOf(sealed);
  DATA_BLOB entropy = blobOf(std::string_view(kEntropy, sizeof kEntropy - 1));
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return base::fail(win::systemError("unprotect data", ""));
  }
  return takeBlob(out);
}

}  // namespace qel::platform
