// The parts of temporary and atomic files that are the same on every system.
#include <utility>

#include "platform/internal.hpp"
#include "platform/platform.hpp"

namespace qel::platform {

Result<TempFile> detail::withFreshName(const std::string& dir, std::string_view pattern, const FreshNameAttempt& make) {
  TRY_ASSIGN(NamePattern name, splitNamePattern(pattern));
  std::string folder = dir.empty() ? tempDir() : dir;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (auto made = make(joinPath(folder, name.prefix + randomNamePart() + name.suffix))) return std::move(*made);
  }
  return base::fail("cannot create a temporary file in " + folder);
}

Result<TempFile> TempFile::copyOf(const std::string& source, const std::string& dir, std::string_view pattern) {
  TRY_ASSIGN(std::string bytes, readFile(source));
  TRY_ASSIGN(int mode, fileMode(source));
  TRY_ASSIGN(TempFile copy, create(dir, pattern, mode | 0200));
  TRY(copy.write(bytes));
  TRY(copy.close());
  TRY(setMode(copy.path(), mode));
  return copy;
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)), keep_(other.keep_) {
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far goes the way the destructor takes it (closed, and removed
    // unless released) before this takes the other's.
    TempFile previous(std::move(*this));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    keep_ = other.keep_;
    other.path_.clear();
  }
  return *this;
}

Status AtomicFile::write(std::string_view data) { return temp_.write(data); }

Status writeFileAtomic(const std::string& path, std::string_view data, int mode) {
  TRY_ASSIGN(AtomicFile file, AtomicFile::open(path, mode));
  TRY(file.write(data));
  return file.commit();
}

}  // namespace qel::platform
