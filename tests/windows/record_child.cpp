// A child for the Windows process tests. It writes what it received, as UTF-8, to the
// file named by QEL_RECORD_FILE: each argument after its own name, then a line "--env--",
// then the environment, every item ended by a zero byte. With QEL_RECORD_ECHO set it
// copies its input to its output and writes QEL_RECORD_ECHO bytes to its error stream
// first; it ends with the status in QEL_RECORD_EXIT (0 without it).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string narrow(const wchar_t* text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void writeAll(HANDLE handle, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    if (!::WriteFile(handle, data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr)) return;
    done += n;
  }
}

void echo() {
  const wchar_t* count = _wgetenv(L"QEL_RECORD_ECHO");
  if (count == nullptr) return;
  writeAll(::GetStdHandle(STD_ERROR_HANDLE), std::string(static_cast<size_t>(_wtoi(count)), 'e'));
  char buffer[65536];
  DWORD n = 0;
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  while (::ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    writeAll(::GetStdHandle(STD_OUTPUT_HANDLE), std::string(buffer, n));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const wchar_t* file = _wgetenv(L"QEL_RECORD_FILE")) {
    std::string record;
    for (int i = 1; i < argc; ++i) record += narrow(argv[i]) + '\0';
    record += std::string("--env--") + '\0';
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) record += narrow(p) + '\0';
    ::FreeEnvironmentStringsW(block);
    HANDLE out = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 100;
    writeAll(out, record);
    ::CloseHandle(out);
  }
  echo();
  const wchar_t* status = _wgetenv(L"QEL_RECORD_EXIT");
  return status != nullptr ? _wtoi(status) : 0;
}
