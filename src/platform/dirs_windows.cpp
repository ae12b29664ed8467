// Folders, symbolic links and the well-known folders of the process on Windows.
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {

Status makeDirs(const std::string& path, int mode) {
  (void)mode;  // folders take their permissions from their parent here
  if (isDirectory(path)) return base::ok();
  std::string parent = dirName(path);
  if (parent != path && parent != "." && !parent.empty()) TRY(makeDirs(parent, mode));
  if (!::CreateDirectoryW(win::filePath(path).c_str(), nullptr)) {
    DWORD err = ::GetLastError();
    if (err == ERROR_ALREADY_EXISTS && isDirectory(path)) return base::ok();
    return base::fail(win::systemError("mkdir", path, err));
  }
  return base::ok();
}

namespace {

// Some systems (wine among them) answer success and make nothing: the caller would go on
// as if the link were there.
Status linkMade(const std::string& target, const std::string& link) {
  if (isSymlink(link)) return base::ok();
  return base::fail(base::Error(fmt::format("symlink {} {}: the system reported the link made, but there is none",
                                            target, link)));
}

}  // namespace

Status createSymlink(const std::string& target, const std::string& link) {
  // A link to a folder must say so; a relative target is taken from the link's folder.
  std::string resolved = target;
  std::filesystem::path targetPath(win::widen(target));
  if (targetPath.is_relative()) resolved = joinPath(dirName(link), target);
  DWORD flags = isDirectory(resolved) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  std::wstring wlink = win::filePath(link), wtarget = win::widen(target);
  // Without administrator rights links need developer mode and this flag; older systems
  // reject the flag itself.
  if (::CreateSymbolicLinkW(wlink.c_str(), wtarget.c_str(), flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return linkMade(target, link);
  }
  DWORD err = ::GetLastError();
  if (err == ERROR_INVALID_PARAMETER && ::CreateSymbolicLinkW(wlink.c_str(), wtarget.c_str(), flags)) {
    return linkMade(target, link);
  }
  if (err == ERROR_INVALID_PARAMETER) err = ::GetLastError();
  auto failure = win::systemError("symlink", target + " " + link, err);
  if (err == ERROR_PRIVILEGE_NOT_HELD) {
    // The one refusal a user can mend: say how.
    return base::fail(base::Error(failure.message() +
                                  " (turn on Developer Mode in Settings > For developers, or run the "
                                  "installer from an administrator's command prompt)"));
  }
  return base::fail(failure);
}

Result<std::string> readSymlink(const std::string& path) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(std::filesystem::path(win::filePath(path)), ec);
  if (ec) return base::fail(base::Error("readlink " + path + ": " + ec.message()));
  return win::narrow(target.wstring());
}

bool isSymlink(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(std::filesystem::path(win::filePath(path)), ec));
}

Result<std::vector<std::string>> listDir(const std::string& path) {
  WIN32_FIND_DATAW entry{};
  std::wstring pattern = win::filePath(joinPath(path, "*"));
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return base::fail(win::systemError("open", path));
  std::vector<std::string> names;
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::narrow(name));
  } while (::FindNextFileW(find, &entry));
  DWORD err = ::GetLastError();
  ::FindClose(find);
  if (err != ERROR_NO_MORE_FILES) return base::fail(win::systemError("readdir", path, err));
  return names;
}

std::string tempDir() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::wstring dir(buffer, n);
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return win::narrow(dir);
}

std::string currentDir() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return ".";
  std::wstring dir(size, L'\0');
  DWORD n = ::GetCurrentDirectoryW(size, dir.data());
  dir.resize(n);
  return win::narrow(dir);
}

}  // namespace qel::platform
