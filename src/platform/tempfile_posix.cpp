// Temporary files with unique names, and files replaced atomically, on POSIX systems.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/internal.hpp"
#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {
std::string detail::randomNamePart() {
  unsigned char bytes[12];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  // Should the kernel refuse, the name is still made unique by O_EXCL and retries.
  for (size_t i = got; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(std::rand());
  return detail::namePart(bytes, sizeof bytes);
}

namespace {

int fdOf(intptr_t handle) { return static_cast<int>(handle); }

// The file a path finally names, so that replacing it keeps a link in place.
std::string resolveLinks(const std::string& path) {
  if (!isSymlink(path)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

Result<TempFile> TempFile::create(const std::string& dir, std::string_view pattern, int mode) {
  return detail::withFreshName(dir, pattern, [mode](std::string path) -> std::optional<Result<TempFile>> {
    // Tracked before it exists, so that no signal finds it made and not yet tracked.
    posix::trackFile(path);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return Result<TempFile>(TempFile(std::move(path), fd));
    int err = errno;
    posix::untrackFile(path);
    if (err == EEXIST) return std::nullopt;
    return Result<TempFile>(base::fail(posix::systemError("open", path, err)));
  });
}

Result<TempFile> TempFile::linkOrCopy(const std::string& source, const std::string& dir, std::string_view pattern) {
  return detail::withFreshName(dir, pattern, [&](std::string path) -> std::optional<Result<TempFile>> {
    posix::trackFile(path);
    if (::link(source.c_str(), path.c_str()) == 0) return Result<TempFile>(TempFile(std::move(path), -1));
    int err = errno;
    posix::untrackFile(path);
    if (err == EEXIST) return std::nullopt;
    // File systems without hard links (FAT, some network and FUSE ones) still take a copy.
    return copyOf(source, dir, pattern);
  });
}

TempFile::~TempFile() {
  if (handle_ >= 0) ::close(fdOf(handle_));
  handle_ = -1;
  if (!keep_ && !path_.empty()) {
    ::unlink(path_.c_str());
    posix::untrackFile(path_);
  }
}

std::string TempFile::release() {
  keep_ = true;
  posix::untrackFile(path_);
  return path_;
}

Status TempFile::write(std::string_view data) {
  if (handle_ < 0) return base::fail("write " + path_ + ": file already closed");
  if (!posix::writeAll(fdOf(handle_), data)) return base::fail(posix::systemError("write", path_, errno));
  return base::ok();
}

Status TempFile::sync() {
  if (handle_ < 0) return base::fail("sync " + path_ + ": file already closed");
  if (::fsync(fdOf(handle_)) != 0) return base::fail(posix::systemError("sync", path_, errno));
  return base::ok();
}

Status TempFile::close() {
  if (handle_ < 0) return base::ok();
  int fd = fdOf(std::exchange(handle_, -1));
  if (::close(fd) != 0) return base::fail(posix::systemError("close", path_, errno));
  return base::ok();
}

Result<AtomicFile> AtomicFile::open(const std::string& target, int mode) {
  std::string real = resolveLinks(target);
  // Private while it is written; the mode asked for is set just before the rename.
  TRY_ASSIGN(TempFile temp, TempFile::create(dirName(real), "." + baseName(real) + ".tmp-*", 0600));
  AtomicFile file(std::move(real), std::move(temp));
  file.mode_ = mode;
  return file;
}

Status AtomicFile::commit() {
  if (temp_.path().empty()) return base::fail("commit " + target_ + ": nothing to commit");
  // fchmod, unlike the mode given at creation, is not cut down by the umask.
  if (temp_.handle_ < 0 || ::fchmod(fdOf(temp_.handle_), static_cast<mode_t>(mode_)) != 0) {
    return base::fail(posix::systemError("chmod", temp_.path(), temp_.handle_ < 0 ? EBADF : errno));
  }
  TRY(temp_.sync());
  TRY(temp_.close());
  TRY(renameFile(temp_.path(), target_));
  temp_.release();
  // The rename itself reaches the disk with the folder.
  posix::UniqueFd folder(::open(dirName(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  temp_ = TempFile(std::string(), -1);
  return base::ok();
}

}  // namespace qel::platform
