// Reading a password from the terminal without echo on POSIX systems.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/internal.hpp"
#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {
namespace {

Result<std::string> readLine(int fd) {
  return detail::readLineWith([fd](char& c) -> Result<bool> {
    while (true) {
      ssize_t n = ::read(fd, &c, 1);
      if (n >= 0) return n == 1;
      if (errno != EINTR) return base::fail(posix::systemError("read", "standard input", errno));
    }
  });
}

// Echo stays off while it lives.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON | ISIG;
    quiet.c_iflag |= ICRNL;
    // An interrupt while echo is off puts the terminal back before the tool ends.
    posix::saveTerminal(fd_, saved_);
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    if (!active_) posix::forgetTerminal();
  }
  ~NoEcho() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    posix::forgetTerminal();
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

Result<std::string> readPassword() {
  if (!isTerminal(STDIN_FILENO)) return readLine(STDIN_FILENO);
  NoEcho quiet(STDIN_FILENO);
  return readLine(STDIN_FILENO);
}

}  // namespace qel::platform
