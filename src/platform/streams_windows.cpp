// The tool's own standard streams on Windows. Text for a console goes through
// WriteConsoleW so that UTF-8 shows correctly whatever the console's code page.
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {
namespace {

// How many leading bytes of data end on a whole UTF-8 sequence.
size_t wholeUtf8Prefix(std::string_view data) {
  size_t n = data.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(data[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

intptr_t nativeOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return -1;
  return reinterpret_cast<intptr_t>(handle);
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode);
}

class HandleOutput final : public OutputStream {
 public:
  explicit HandleOutput(DWORD which) : handle_(::GetStdHandle(which)), console_(isConsole(handle_)) {}
  void write(std::string_view data) override {
    if (nativeOf(handle_) == -1) return;
    if (!console_) {
      win::writeAll(handle_, data);
      return;
    }
    // A character split between two writes is held back until its last byte arrives.
    pending_.append(data);
    size_t whole = wholeUtf8Prefix(pending_);
    std::wstring wide = win::widen(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    const wchar_t* p = wide.data();
    size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      if (!::WriteConsoleW(handle_, p, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
      p += written;
      left -= written;
    }
  }
  intptr_t nativeHandle() const override { return nativeOf(handle_); }

 private:
  HANDLE handle_;
  bool console_;
  std::string pending_;
};

class HandleInput final : public InputStream {
 public:
  HandleInput() : handle_(::GetStdHandle(STD_INPUT_HANDLE)) {}
  size_t read(char* buffer, size_t size) override {
    if (nativeOf(handle_) == -1) return 0;
    DWORD n = 0;
    if (!::ReadFile(handle_, buffer, static_cast<DWORD>(size > 65536 ? 65536 : size), &n, nullptr)) return 0;
    return n;
  }
  intptr_t nativeHandle() const override { return nativeOf(handle_); }

 private:
  HANDLE handle_;
};

}  // namespace

std::shared_ptr<OutputStream> standardOutput() { return std::make_shared<HandleOutput>(STD_OUTPUT_HANDLE); }
std::shared_ptr<OutputStream> standardError() { return std::make_shared<HandleOutput>(STD_ERROR_HANDLE); }
std::shared_ptr<InputStream> standardInput() { return std::make_shared<HandleInput>(); }

bool isTerminal(intptr_t handle) { return handle != -1 && isConsole(reinterpret_cast<HANDLE>(handle)); }

}  // namespace qel::platform
