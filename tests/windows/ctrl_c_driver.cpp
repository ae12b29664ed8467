// Presses Ctrl-C at a program while it runs, for the tests under wine:
//   ctrl_c_driver PROGRAM ARGUMENT...
// The program is started with a pipe as its input, is sent one line ("HEAD"), and once its
// first line of output arrives (so it is running and waiting for more input) Ctrl-C goes to
// every process on the console. Prints "status <hex>" with the program's exit status.
// wine delivers Ctrl-C only to process group 0 of a console, and a test has no console:
// the driver first starts itself again on a console of its own.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include "support/command_line.hpp"

namespace {

BOOL WINAPI keepRunning(DWORD) { return TRUE; }

using qel::testing::quotedArgument;

std::wstring commandLine(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int i = first; i < argc; ++i) line += (line.empty() ? L"" : L" ") + quotedArgument(argv[i]);
  return line;
}

DWORD runAndWait(std::wstring line, DWORD flags, STARTUPINFOW& startup, HANDLE* process) {
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "ctrl_c_driver: cannot start: error %lu\n", ::GetLastError());
    return 126;
  }
  ::CloseHandle(info.hThread);
  *process = info.hProcess;
  return 0;
}

DWORD waitFor(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process, &status);
  ::CloseHandle(process);
  return status;
}

constexpr wchar_t kOnConsole[] = L"--on-its-console";

// Without a console: the same driver on a new console, with our standard handles.
int onNewConsole(int argc, wchar_t** argv) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  HANDLE process = nullptr;
  const std::wstring line = quotedArgument(argv[0]) + L" " + kOnConsole + L" " + commandLine(argc, argv, 1);
  if (DWORD failed = runAndWait(line, CREATE_NEW_CONSOLE, startup, &process)) return failed;
  return static_cast<int>(waitFor(process));
}

int pressCtrlC(int argc, wchar_t** argv) {
  ::SetConsoleCtrlHandler(keepRunning, TRUE);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  ::CreatePipe(&inRead, &inWrite, &inherit, 0);
  ::CreatePipe(&outRead, &outWrite, &inherit, 0);
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  HANDLE process = nullptr;
  if (DWORD failed = runAndWait(commandLine(argc, argv, 2), 0, startup, &process)) return failed;
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);

  DWORD n = 0;
  ::WriteFile(inWrite, "HEAD\n", 5, &n, nullptr);
  char c = 0;
  while (::ReadFile(outRead, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
  }
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    std::printf("ctrl-c not sent: error %lu\n", ::GetLastError());
  }
  const DWORD status = waitFor(process);
  ::CloseHandle(inWrite);
  std::printf("status 0x%lX\n", status);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ctrl_c_driver PROGRAM ARGUMENT...\n");
    return 2;
  }
  if (std::wstring(argv[1]) == kOnConsole) return pressCtrlC(argc, argv);
  return onNewConsole(argc, argv);
}
