// The tool's own standard streams on POSIX systems: thin wrappers of descriptors 0, 1, 2.
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {
namespace {

class FdOutput final : public OutputStream {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  // A reader that went away is not the writer's failure to report; the bytes are dropped.
  void write(std::string_view data) override { posix::writeAll(fd_, data); }
  intptr_t nativeHandle() const override { return fd_; }

 private:
  int fd_;
};

class FdInput final : public InputStream {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  size_t read(char* buffer, size_t size) override {
    while (true) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return 0;
    }
  }
  intptr_t nativeHandle() const override { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::shared_ptr<OutputStream> standardOutput() { return std::make_shared<FdOutput>(STDOUT_FILENO); }
std::shared_ptr<OutputStream> standardError() { return std::make_shared<FdOutput>(STDERR_FILENO); }
std::shared_ptr<InputStream> standardInput() { return std::make_shared<FdInput>(STDIN_FILENO); }

bool isTerminal(intptr_t handle) { return handle >= 0 && ::isatty(static_cast<int>(handle)) == 1; }

}  // namespace qel::platform
