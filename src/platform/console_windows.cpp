// Reading a password from the console without echo on Windows.
#include "platform/internal.hpp"
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {
namespace {

// Fetches one line from standard input, choosing the route by whether the handle has a console
// mode. Redirected input goes through readPlainLine, one byte per ReadFile call, while a real
// console goes through readConsoleLine. NoEcho must be built before the console read starts, and
// its destructor puts the saved mode back on success and failure alike.
Result<std::string> readPlainLine(HANDLE in) {
  return detail::readLineWith([in](char& c) -> Result<bool> {
    DWORD n = 0;
    if (::ReadFile(in, &c, 1, &n, nullptr)) return n == 1;
    DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE) return false;  // the writer is gone: the end
    return base::fail(win::systemError("read", "standard input", err));
  });
}

Result<std::string> readConsoleLine(HANDLE in) {
  std::wstring line;
  wchar_t buffer[256];
  // A line longer than 256 units comes in several reads, so the pieces are joined until one ends
  // in a newline.
  while (line.empty() || line.back() != L'\n') {
    DWORD n = 0;
    if (!::ReadConsoleW(in, buffer, 256, &n, nullptr)) return base::fail(win::systemError("read", "console"));
    if (n == 0) {
      if (line.empty()) return base::fail("EOF");
      break;
    }
    line.append(buffer, n);
  }
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  std::string text = win::narrow(line);
  ::SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
  return text;
}

// Echo stays off while it lives.
class NoEcho {
 public:
  explicit NoEcho(HANDLE in) : in_(in) {
    if (!::GetConsoleMode(in_, &saved_)) return;
    // Line input keeps ReadConsoleW waiting for Enter, and processed input leaves Ctrl+C and
    // backspace to the system.
    DWORD quiet = (saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
    active_ = ::SetConsoleMode(in_, quiet) != 0;
  }
  ~NoEcho() {
    // Restored only after a successful change: if GetConsoleMode had failed, saved_ would still be
    // 0.
    if (active_) ::SetConsoleMode(in_, saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  HANDLE in_;
  DWORD saved_ = 0;
  bool active_ = false;
};

}  // namespace

Result<std::string> readPassword() {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return base::fail("no standard input");
  DWORD mode = 0;
  // The call fails for a pipe or a file, which is how redirected input is told from a console.
  if (!::GetConsoleMode(in, &mode)) return readPlainLine(in);
  NoEcho quiet(in);
  return readConsoleLine(in);
}

}  // namespace qel::platform
