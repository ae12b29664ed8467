// A child for the Windows end-to-end tests, standing where git would run. Its first
// argument says what it does:
//   exit CODE     ends with CODE (decimal or 0x hexadecimal, all 32 bits)
//   crash         writes through a null pointer, as a crashing program does
//   hang          waits for ever
//   handles       lists on its output every handle it holds to a file, pipe or device
//                 besides its three standard handles and its current folder, one
//                 "handle N type T" line each, then "end"
// Anything else (a query the tool may send first) ends with 0 and prints nothing.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void writeOut(const std::string& text) {
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

bool isStandard(HANDLE handle) {
  return handle == ::GetStdHandle(STD_INPUT_HANDLE) || handle == ::GetStdHandle(STD_OUTPUT_HANDLE) ||
         handle == ::GetStdHandle(STD_ERROR_HANDLE);
}

// Handle values are multiples of four; a process fresh from its start holds few.
void listHandles() {
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (isStandard(handle) || !::GetHandleInformation(handle, &flags)) continue;
    DWORD type = ::GetFileType(handle);
    // The process's current folder is a handle of its own.
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
      writeOut("handle " + std::to_string(value) + " type " + std::to_string(type) + "\n");
    }
  }
  writeOut("end\n");
}

// Ends the process with the exception's code, as Windows does for a crash when no
// debugger takes over; wine would start its debugger, which outlives the test.
LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* exception) {
  ::ExitProcess(exception->ExceptionRecord->ExceptionCode);
}

void crash() {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ::SetUnhandledExceptionFilter(endWithExceptionCode);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"exit" && argc > 2) ::ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 0)));
  if (mode == L"crash") crash();
  if (mode == L"handles") listHandles();
  if (mode == L"hang") ::Sleep(INFINITE);
  return 0;
}
