// Small helpers shared by the Windows files of the platform layer: UTF-8 and UTF-16
// conversion, an owned handle, and error values in the form "operation path: reason".
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace qel::platform::win {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
// A path for the file functions of the system: in the extended form (\\?\C:\...,
// \\?\UNC\server\...) once its full form is too long for the classic limit of 260
// characters, which the system otherwise enforces without a long-path manifest and policy;
// as written when short, so that messages and short paths stay as they were.
std::wstring filePath(std::string_view path);

// Closes the handle when it goes out of scope.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The system's text for an error code, without the trailing line break.
std::string errorText(DWORD code);
// "op path: reason" for the error code.
base::Error systemError(std::string_view op, std::string_view path, DWORD code = ::GetLastError());
// The extensions that make a file a program (PATHEXT, in small letters, each with its dot).
std::vector<std::string> programExtensions();
// True when the path ends in one of programExtensions(), letter case aside.
bool hasProgramExtension(std::string_view path);
// Writes all of data to the handle.
bool writeAll(HANDLE handle, std::string_view data);

}  // namespace qel::platform::win
