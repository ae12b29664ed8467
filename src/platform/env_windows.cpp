// Process facts and the environment on Windows, through the wide-character API.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {

// Answers questions about the running process and its environment, converting between the narrow
// strings of the callers and the wide ones of the system. Values of unknown length are fetched
// either by growing a buffer until the answer fits or by asking for the size first. homeDir builds
// on getEnv and refuses an empty value as well as a missing one.
std::string exeName(std::string_view base) { return std::string(base) + std::string(kExeSuffix); }

Result<std::string> executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return base::fail(win::systemError("GetModuleFileName", ""));
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n is a whole
    // path. Otherwise the buffer doubles: 260, 520, 1040.
    if (n < buffer.size()) {
      buffer.resize(n);
      return win::narrow(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

void exitProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Skips destructors and atexit handlers, hence the explicit flushes above.
  std::_Exit(status);
}

std::optional<std::string> getEnv(std::string_view name) {
  std::wstring wname = win::widen(name);
  DWORD size = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), size);
  // The first call counts the terminator and the second does not: "abc" gives size 4, then n 3.
  value.resize(n);
  return win::narrow(value);
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return env;
  for (const wchar_t* p = block; *p != L'\0';) {
    std::wstring_view entry(p);
    env.push_back(win::narrow(entry));
    // Steps over the entry and its terminator; an empty entry closes the block. "A=1" moves p by
    // 4.
    p += entry.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return env;
}

void setEnv(std::string_view name, std::string_view value) {
  ::SetEnvironmentVariableW(win::widen(name).c_str(), win::widen(value).c_str());
}

// A null value deletes the variable.
void unsetEnv(std::string_view name) { ::SetEnvironmentVariableW(win::widen(name).c_str(), nullptr); }

bool envNamesEqual(std::string_view a, std::string_view b) {
  std::wstring wa = win::widen(a), wb = win::widen(b);
  // TRUE ignores letter case, so "Path" equals "PATH", by ordinal rules that do not depend on the
  // user's locale.
  return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

Result<std::string> homeDir() {
  auto home = getEnv(kHomeVariable);
  if (!home || home->empty()) return base::fail("%USERPROFILE% is not defined");
  return *home;
}

}  // namespace qel::platform
