// File queries, whole-file reads and writes, and removal on Windows. Permission bits are
// what Windows has of them: the read-only attribute stands for a missing 0200.
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "platform/devices.hpp"
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {
namespace {

// Facts about the file a path finally names (links followed).
bool fileInfo(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Asking for attributes alone avoids needing the right to read the contents. Without
  // FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened, and isDirectory would deny every one.
  win::UniqueHandle file(::CreateFileW(win::filePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.valid() && ::GetFileInformationByHandle(file.get(), &info);
}

bool isDirectoryInfo(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// An invalid handle when the file cannot be opened (the reason in GetLastError).
win::UniqueHandle openForReading(const std::string& path) {
  // The sharing flags let others write, rename or delete the file while it is being read. With no
  // backup semantics here, opening a folder fails.
  return win::UniqueHandle(::CreateFileW(win::filePath(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads to the end of the file, or stops once it holds more than limit bytes.
Result<std::string> readUpTo(HANDLE file, const std::string& path, size_t limit) {
  std::string data;
  char buffer[65536];
  while (data.size() <= limit) {
    // Asks for at most one byte past the limit: with a limit of 10 and nothing read, want is 11. A
    // result of 11 bytes then ends the loop and tells the caller that the file is too large.
    DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - data.size() + 1));
    DWORD n = 0;
    if (!::ReadFile(file, buffer, want, &n, nullptr)) return base::fail(win::systemError("read", path));
    if (n == 0) break;
    data.append(buffer, n);
  }
  return data;
}

}  // namespace

bool exists(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  return fileInfo(path, info);
}

bool isDirectory(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  return fileInfo(path, info) && isDirectoryInfo(info);
}

bool isRegularFile(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  // Whatever opens and is not a folder passes here; readRegularFile applies the stricter test of
  // the handle's type.
  return fileInfo(path, info) && !isDirectoryInfo(info);
}

// With no execute bit to consult, the name decides. fileMode uses the same extension test, so the
// two must stay in step.
bool isExecutable(const std::string& path) { return isRegularFile(path) && win::hasProgramExtension(path); }

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!fileInfo(path, info)) return std::nullopt;
  // The index comes in two 32-bit halves. The high one is widened before the shift, since shifting
  // a 32-bit value by 32 is undefined; high 1 and low 2 give 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool sameFile(const std::string& a, const std::string& b) {
  auto first = fileIdentity(a);
  // The test of first matters: two missing paths both yield nullopt, which compare equal, and
  // would otherwise pass as one file.
  return first && first == fileIdentity(b);
}

bool sameDevice(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return fileInfo(a, ia) && fileInfo(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber;
}

Result<std::string> readFile(const std::string& path) {
  win::UniqueHandle file = openForReading(path);
  if (!file.valid()) return base::fail(win::systemError("open", path));
  // One below the maximum, because readUpTo adds 1 to what remains of the limit and the full
  // maximum would wrap to 0.
  return readUpTo(file.get(), path, std::numeric_limits<size_t>::max() - 1);
}

Result<std::string> readRegularFile(const std::string& path, size_t maxSize) {
  win::UniqueHandle file = openForReading(path);
  if (!file.valid()) return base::fail(win::systemError("open", path));
  BY_HANDLE_FILE_INFORMATION info{};
  // Pipes and consoles are turned away by their type. The checks use the open handle, so they
  // describe the very file read below even if the path is given to another one meanwhile.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
      isDirectoryInfo(info)) {
    return base::fail(base::Error(path + " is not a regular file"));
  }
  const auto tooLarge = [&] { return base::Error(fmt::format("{} is larger than {} bytes", path, maxSize)); };
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return base::fail(win::systemError("stat", path));
  // Refuses an oversized file before any of it is read into memory.
  if (static_cast<unsigned long long>(size.QuadPart) > maxSize) return base::fail(tooLarge());
  // The file may grow while it is read: one byte beyond the limit is enough to tell.
  TRY_ASSIGN(std::string data, readUpTo(file.get(), path, maxSize));
  if (data.size() > maxSize) return base::fail(tooLarge());
  return data;
}

Status writeFile(const std::string& path, std::string_view data, int mode) {
  // Only the owner's write bit counts: 0644 makes a normal file, 0444 a read-only one. The
  // attribute does not stop this handle, already open for writing, from filling the new file.
  DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  win::UniqueHandle file(::CreateFileW(win::filePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, attributes, nullptr));
  if (!file.valid()) return base::fail(win::systemError("open", path));
  if (!win::writeAll(file.get(), data)) return base::fail(win::systemError("write", path));
  // release gives up ownership first, so the destructor does not close the handle a second time,
  // and a failed close can still be reported.
  if (!::CloseHandle(file.release())) return base::fail(win::systemError("close", path));
  return base::ok();
}

Status removeFile(const std::string& path) {
  std::wstring wide = win::filePath(path);
  if (::DeleteFileW(wide.c_str())) return base::ok();
  // Kept before GetFileAttributesW, which may replace the last error; the final message should
  // give the reason the deletion failed.
  DWORD err = ::GetLastError();
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // DeleteFileW does not take folders. This call removes only an empty one; removeAll is the way
    // to remove a full one.
    if (::RemoveDirectoryW(wide.c_str())) return base::ok();
    err = ::GetLastError();
  } else if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
             (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // A read-only file can be removed once the attribute is off, as on other systems.
    ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (::DeleteFileW(wide.c_str())) return base::ok();
    err = ::GetLastError();
  }
  return base::fail(win::systemError("remove", path, err));
}

// Entry by entry: the C++ library's removal walks in circles on the extended path form
// that long paths need. A link, to a file or a folder, goes itself, never what it names.
Status removeAll(const std::string& path) {
  const std::wstring wide = win::filePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    // Nothing there counts as done, so a repeated removal succeeds, whereas removeFile reports a
    // missing path as an error.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return base::ok();
    return base::fail(win::systemError("remove", path, err));
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A linked folder has the reparse attribute and is not entered; without this test the recursion
  // would delete the contents of the folder it points to.
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    TRY_ASSIGN(std::vector<std::string> names, listDir(path));
    for (const auto& name : names) TRY(removeAll(joinPath(path, name)));
  }
  // The entries have to be gone by now, since RemoveDirectoryW refuses a folder that still holds
  // something. A failure on any entry returns earlier and leaves the rest in place.
  if (!(folder ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str()))) {
    return base::fail(win::systemError("remove", path));
  }
  return base::ok();
}

Status renameFile(const std::string& from, const std::string& to) {
  // The flag lets an existing file at the destination be replaced, as rename does on POSIX.
  // Copying is not allowed for, so a move of a file to another volume fails.
  if (!::MoveFileExW(win::filePath(from).c_str(), win::filePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return base::fail(win::systemError("rename", from + " " + to));
  }
  return base::ok();
}

Status setMode(const std::string& path, int mode) {
  std::wstring wide = win::filePath(path);
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return base::fail(win::systemError("chmod", path));
  // Changes one attribute and writes the others back as they were, so a hidden file stays hidden.
  // 0644 clears read-only; 0555 sets it.
  if (mode & 0200) {
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  } else {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  if (!::SetFileAttributesW(wide.c_str(), attributes)) return base::fail(win::systemError("chmod", path));
  return base::ok();
}

Result<int> fileMode(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!fileInfo(path, info)) return base::fail(win::systemError("stat", path));
  // Builds a mode from the little that is known: a read-only folder gives 0444 | 0111 = 0555, a
  // writable one 0777.
  int mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (isDirectoryInfo(info) || win::hasProgramExtension(path)) mode |= 0111;
  return mode;
}

// A mode does not survive a round trip here: a plain file set to 0600 reads back as 0666.
bool hasPermissionBits() { return false; }

}  // namespace qel::platform
