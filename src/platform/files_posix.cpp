// File queries, whole-file reads and writes, and removal on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/devices.hpp"
#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {
namespace {

bool statPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Reads to the end of the file, or stops once it holds more than limit bytes. The bytes go
// straight into the string, first the file's own size and a byte more when it is known; a
// short read is followed by a small one that finds the end, a full one by a larger step. A
// buffer on the stack would cost a copy and, on the path to git, a page fault of its own.
Result<std::string> readUpTo(int fd, const std::string& path, size_t limit, size_t sizeHint = 0) {
  constexpr size_t kProbe = 256, kFirstStep = 4096, kLargestStep = 1 << 20;
  std::string data;
  size_t step = sizeHint > 0 ? sizeHint + 1 : kFirstStep;
  while (data.size() <= limit) {
    const size_t want = std::min(step, limit - data.size() + 1);
    const size_t at = data.size();
    data.resize(at + want);
    const ssize_t n = ::read(fd, data.data() + at, want);
    data.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(posix::systemError("read", path, errno));
    }
    if (n == 0) break;
    step = static_cast<size_t>(n) < want ? kProbe : std::min(std::max(step, kFirstStep) * 2, kLargestStep);
  }
  return data;
}

}  // namespace

bool exists(const std::string& path) {
  struct stat st {};
  return statPath(path, st);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return statPath(path, st) && S_ISREG(st.st_mode);
}

bool isExecutable(const std::string& path) {
  struct stat st {};
  return statPath(path, st) && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st {};
  if (!statPath(path, st)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool sameFile(const std::string& a, const std::string& b) {
  auto first = fileIdentity(a);
  return first && first == fileIdentity(b);
}

bool sameDevice(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return statPath(a, sa) && statPath(b, sb) && sa.st_dev == sb.st_dev;
}

Result<std::string> readFile(const std::string& path) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::fail(posix::systemError("open", path, errno));
  return readUpTo(fd.get(), path, std::numeric_limits<size_t>::max() - 1);
}

Result<std::string> readRegularFile(const std::string& path, size_t maxSize) {
  const auto notRegular = [&] { return base::Error(path + " is not a regular file"); };
  // A link to a device is never opened at all: opening some devices does something.
  struct stat target {};
  if (statPath(path, target) && !S_ISREG(target.st_mode)) return base::fail(notRegular());
  // Without O_NONBLOCK the open itself would wait for a writer when the path is a FIFO
  // (put in place since the look above).
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return base::fail(posix::systemError("open", path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::fail(posix::systemError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return base::fail(notRegular());
  const auto tooLarge = [&] { return base::Error(fmt::format("{} is larger than {} bytes", path, maxSize)); };
  if (static_cast<uintmax_t>(st.st_size) > maxSize) return base::fail(tooLarge());
  // The file may grow while it is read: one byte beyond the limit is enough to tell.
  TRY_ASSIGN(std::string data, readUpTo(fd.get(), path, maxSize, static_cast<size_t>(st.st_size)));
  if (data.size() > maxSize) return base::fail(tooLarge());
  return data;
}

Status writeFile(const std::string& path, std::string_view data, int mode) {
  posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd.valid()) return base::fail(posix::systemError("open", path, errno));
  if (!posix::writeAll(fd.get(), data)) return base::fail(posix::systemError("write", path, errno));
  // A failed close can be the first report of a failed write on some file systems.
  if (::close(fd.release()) != 0) return base::fail(posix::systemError("close", path, errno));
  return base::ok();
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return base::ok();
  int err = errno;
  if ((err == EISDIR || err == EPERM) && ::rmdir(path.c_str()) == 0) return base::ok();
  return base::fail(posix::systemError("remove", path, err));
}

Status removeAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return base::fail(base::Error("remove " + path + ": " + ec.message()));
  return base::ok();
}

Status renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return base::fail(posix::systemError("rename", from + " " + to, errno));
  }
  return base::ok();
}

Status setMode(const std::string& path, int mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return base::fail(posix::systemError("chmod", path, errno));
  return base::ok();
}

Result<int> fileMode(const std::string& path) {
  struct stat st {};
  if (!statPath(path, st)) return base::fail(posix::systemError("stat", path, errno));
  return static_cast<int>(st.st_mode & 07777);
}

bool hasPermissionBits() { return true; }

}  // namespace qel::platform
