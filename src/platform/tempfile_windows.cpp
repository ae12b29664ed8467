// Temporary files with unique names, and files replaced atomically, on Windows.
#include <filesystem>
#include <system_error>

#include "platform/internal.hpp"
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"
// After windows.h, which it builds on.
#include <bcrypt.h>

namespace qel::platform {
std::string detail::randomNamePart() {
  unsigned char bytes[12] = {};
  if (::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    // Uniqueness still comes from CREATE_NEW and retries.
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(now.QuadPart >> ((i % 8) * 8));
  }
  return detail::namePart(bytes, sizeof bytes);
}

namespace {

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The file a path finally names, so that replacing it keeps a link in place.
std::string resolveLinks(const std::string& path) {
  if (!isSymlink(path)) return path;
  std::error_code ec;
  auto real = std::filesystem::canonical(std::filesystem::path(win::filePath(path)), ec);
  if (ec) return path;
  return win::narrow(real.wstring());
}

}  // namespace

Result<TempFile> TempFile::create(const std::string& dir, std::string_view pattern, int mode) {
  DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  return detail::withFreshName(dir, pattern, [attributes](std::string path) -> std::optional<Result<TempFile>> {
    // Not inheritable, so no child ever holds it open.
    HANDLE file = ::CreateFileW(win::filePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) return Result<TempFile>(TempFile(std::move(path), reinterpret_cast<intptr_t>(file)));
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return std::nullopt;
    return Result<TempFile>(base::fail(win::systemError("open", path, err)));
  });
}

Result<TempFile> TempFile::linkOrCopy(const std::string& source, const std::string& dir, std::string_view pattern) {
  return detail::withFreshName(dir, pattern, [&](std::string path) -> std::optional<Result<TempFile>> {
    if (::CreateHardLinkW(win::filePath(path).c_str(), win::filePath(source).c_str(), nullptr)) {
      return Result<TempFile>(TempFile(std::move(path), -1));
    }
    DWORD err = ::GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return std::nullopt;
    // FAT and some network shares make no hard links; a copy does as well.
    return copyOf(source, dir, pattern);
  });
}

TempFile::~TempFile() {
  // The handle must be closed first: an open file cannot be deleted here.
  if (handle_ != -1) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
  // The file only: what stands under the name now may be a folder made in its place.
  if (!keep_ && !path_.empty()) ::DeleteFileW(win::filePath(path_).c_str());
}

std::string TempFile::release() {
  keep_ = true;
  return path_;
}

Status TempFile::write(std::string_view data) {
  if (handle_ == -1) return base::fail("write " + path_ + ": file already closed");
  if (!win::writeAll(handleOf(handle_), data)) return base::fail(win::systemError("write", path_));
  return base::ok();
}

Status TempFile::sync() {
  if (handle_ == -1) return base::fail("sync " + path_ + ": file already closed");
  if (!::FlushFileBuffers(handleOf(handle_))) return base::fail(win::systemError("sync", path_));
  return base::ok();
}

Status TempFile::close() {
  if (handle_ == -1) return base::ok();
  HANDLE file = handleOf(std::exchange(handle_, -1));
  if (!::CloseHandle(file)) return base::fail(win::systemError("close", path_));
  return base::ok();
}

Result<AtomicFile> AtomicFile::open(const std::string& target, int mode) {
  std::string real = resolveLinks(target);
  // The temporary stays writable until it is renamed; the read-only attribute, if the
  // mode asks for it, is set after the rename.
  TRY_ASSIGN(TempFile temp, TempFile::create(dirName(real), "." + baseName(real) + ".tmp-*", mode | 0200));
  AtomicFile file(std::move(real), std::move(temp));
  file.mode_ = mode;
  return file;
}

Status AtomicFile::commit() {
  if (temp_.path().empty()) return base::fail("commit " + target_ + ": nothing to commit");
  TRY(temp_.sync());
  TRY(temp_.close());
  if (!::MoveFileExW(win::filePath(temp_.path()).c_str(), win::filePath(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return base::fail(win::systemError("rename", temp_.path() + " " + target_));
  }
  temp_.release();
  temp_ = TempFile(std::string(), -1);
  if (!(mode_ & 0200)) TRY(setMode(target_, mode_));
  return base::ok();
}

}  // namespace qel::platform
