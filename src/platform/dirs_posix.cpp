// Folders, symbolic links and the well-known folders of the process on POSIX systems.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {

// Wraps the POSIX folder and link calls, turning a failure into an error that names the operation
// and the path. makeDirs works from the outermost missing folder inwards: for "a/b/c" it recurses
// until it meets a folder that exists, or a parent of "." or "/", then creates on the way back.
// The two location queries at the end report no errors and fall back to fixed answers.
Status makeDirs(const std::string& path, int mode) {
  if (isDirectory(path)) return base::ok();
  std::string parent = dirName(path);
  if (parent != path && parent != "." && parent != "/") TRY(makeDirs(parent, mode));
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    // Saved at once, since the isDirectory check below makes a system call that may overwrite
    // errno.
    int err = errno;
    // Another process may have made it in the meantime.
    if (err == EEXIST && isDirectory(path)) return base::ok();
    return base::fail(posix::systemError("mkdir", path, err));
  }
  return base::ok();
}

Status createSymlink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return base::fail(posix::systemError("symlink", target + " " + link, errno));
  }
  return base::ok();
}

Result<std::string> readSymlink(const std::string& path) {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0) return base::fail(posix::systemError("readlink", path, errno));
  // readlink writes no terminator, so its count alone marks where the target ends.
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

bool isSymlink(const std::string& path) {
  // lstat looks at the link itself, so a link whose target is missing still counts.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Result<std::vector<std::string>> listDir(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return base::fail(posix::systemError("open", path, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  if (errno != 0) return base::fail(posix::systemError("readdir", path, errno));
  return names;
}

std::string tempDir() {
  auto dir = getEnv("TMPDIR");
  if (dir && !dir->empty()) return *dir;
  return "/tmp";
}

std::string currentDir() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

}  // namespace qel::platform
