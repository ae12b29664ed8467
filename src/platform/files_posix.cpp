// File queries, whole-file reads and writes, and removal on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {
namespace {

bool statPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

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

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (!statPath(a, sa) || !statPath(b, sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Result<std::string> readFile(const std::string& path) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::fail(posix::systemError("open", path, errno));
  std::string data;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(posix::systemError("read", path, errno));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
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

}  // namespace qel::platform
