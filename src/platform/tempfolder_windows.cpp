// Temporary folders on Windows: a fresh name made with CreateDirectoryW, removed with its
// entries when the object dies.
#include "platform/internal.hpp"
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {

Result<TempFolder> TempFolder::create(std::string_view pattern) {
  if (pattern.empty() || pattern.back() != '*') return base::fail("a temporary folder's pattern ends in *");
  const std::string prefix = joinPath(tempDir(), std::string(pattern.substr(0, pattern.size() - 1)));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix + detail::randomNamePart();
    if (::CreateDirectoryW(win::filePath(path).c_str(), nullptr)) return TempFolder(std::move(path));
    const DWORD err = ::GetLastError();
    if (err != ERROR_ALREADY_EXISTS) return base::fail(win::systemError("mkdir", path, err));
  }
  return base::fail("cannot create a temporary folder in " + tempDir());
}

Status TempFolder::track(const std::string& entry) {
  entries_.push_back(entry);
  return base::ok();
}

Result<std::string> TempFolder::addProgram(const std::string& program, const std::string& name) {
  // git looks for a hook under its own name and then with ".exe" added.
  const std::string entry = joinPath(path_, name + ".exe");
  TRY(track(entry));
  if (::CreateHardLinkW(win::filePath(entry).c_str(), win::filePath(program).c_str(), nullptr)) return entry;
  if (::CopyFileW(win::filePath(program).c_str(), win::filePath(entry).c_str(), TRUE)) return entry;
  return base::fail(win::systemError("link", entry, ::GetLastError()));
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  (void)removeAll(path_);
}

}  // namespace qel::platform
