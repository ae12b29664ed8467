/*
 * Carries text between the tool's UTF-8 and the UTF-16 of the system calls, and builds paths,
 * error values, program-extension checks and whole-buffer writes on top. filePath starts from
 * widen, while errorText ends in narrow and supplies the reason for systemError. No state is kept
 * between calls: even PATHEXT is read again each time.
 */
#include "platform/windows_support.hpp"

#include "platform/internal.hpp"
#include "platform/platform.hpp"

namespace qel::platform::win {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminator is counted in size.
  int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::wstring filePath(std::string_view path) {
  std::wstring wide = widen(path);
  // Folders are the tighter case: CreateDirectoryW leaves room for an 8.3 file name.
  constexpr size_t kClassicLimit = MAX_PATH - 12;
  if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  // The extended form is taken literally: no "." or "..", no forward slashes, no relative
  // parts. The system's own resolution gives the full form first.
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  // The measuring call counted the terminator and this one does not, so a good result is smaller
  // than full.size(). Anything else means the full form changed in between, and the path goes back
  // as written.
  size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) return wide;
  full.resize(size);
  // The full form decides, not the text given: with MAX_PATH at 260 the limit is 248, so a short
  // relative path in a deep folder can still need the prefix.
  if (full.size() < kClassicLimit) return wide;
  // \\server\share becomes \\?\UNC\server\share; substr(2) drops the two leading backslashes.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string errorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // IGNORE_INSERTS is needed because no arguments are supplied for placeholders in the message.
  // The system allocates the buffer, which LocalFree must release.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  // This return also guarantees that out[0] exists below.
  if (text.empty()) return "error " + std::to_string(code);
  std::string out = narrow(text);
  out[0] = static_cast<char>(out[0] >= 'A' && out[0] <= 'Z' ? out[0] - 'A' + 'a' : out[0]);
  return out;
}

base::Error systemError(std::string_view op, std::string_view path, DWORD code) {
  return detail::operationError(op, path, errorText(code));
}

std::vector<std::string> programExtensions() {
  std::string list = getEnv("PATHEXT").value_or("");
  if (list.empty()) list = ".com;.exe;.bat;.cmd";
  std::vector<std::string> exts;
  size_t start = 0;
  // An end at list.size() makes start one past it, which ends the loop. ".EXE;;PY" gives ".exe"
  // and ".py".
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string ext = list.substr(start, end - start);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!ext.empty()) exts.push_back(ext.front() == '.' ? ext : "." + ext);
    start = end + 1;
  }
  return exts;
}

bool hasProgramExtension(std::string_view path) {
  std::string lower(path);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& ext : programExtensions()) {
    if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
  }
  return false;
}

bool writeAll(HANDLE handle, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB.
    DWORD chunk = static_cast<DWORD>(data.size() > (1u << 30) ? (1u << 30) : data.size());
    DWORD written = 0;
    if (!::WriteFile(handle, data.data(), chunk, &written, nullptr)) return false;
    data.remove_prefix(written);
  }
  return true;
}

}  // namespace qel::platform::win
