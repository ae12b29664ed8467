// Starts a program as editors, IDEs and graphical git clients start git, for the tests
// under wine:
//   editor_start MODE PROGRAM ARGUMENT...
// MODE is no-window (CREATE_NO_WINDOW), detached (DETACHED_PROCESS) or new-console
// (CREATE_NEW_CONSOLE, as the desktop shell starts a console program). The program reads
// from NUL and writes through this launcher's own standard output and error (pipes in the
// tests); the launcher ends with the program's exit status.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include "support/command_line.hpp"

namespace {

using qel::testing::quotedArgument;

DWORD creationFlags(const std::wstring& mode) {
  if (mode == L"no-window") return CREATE_NO_WINDOW;
  if (mode == L"detached") return DETACHED_PROCESS;
  if (mode == L"new-console") return CREATE_NEW_CONSOLE;
  return 0;
}

HANDLE openNul() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

// The launcher's own handles may come without the inherit mark; the program gets copies.
HANDLE inheritable(DWORD which) {
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(which), ::GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  return copy;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const DWORD flags = argc >= 3 ? creationFlags(argv[1]) : 0;
  if (flags == 0) {
    std::fprintf(stderr, "usage: editor_start no-window|detached|new-console PROGRAM ARGUMENT...\n");
    return 2;
  }
  std::wstring line;
  for (int i = 2; i < argc; ++i) line += (line.empty() ? L"" : L" ") + quotedArgument(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = openNul();
  startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "editor_start: cannot start: error %lu\n", ::GetLastError());
    return 126;
  }
  ::CloseHandle(info.hThread);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(info.hProcess, &status);
  return static_cast<int>(status);
}
