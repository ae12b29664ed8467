// Small helpers shared by the POSIX files of the platform layer: an owned descriptor and
// error values in the form "operation path: reason".
#pragma once

#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"

namespace qel::platform::posix {

// Closes the descriptor when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The system's text for an error number, starting with a small letter.
std::string errnoText(int err);
// "op path: reason" for the error number.
base::Error systemError(std::string_view op, std::string_view path, int err);
// Writes all of data, retrying after interruptions and short writes.
bool writeAll(int fd, std::string_view data);

// Temporary files removed when the tool is ended by a signal or exits at once (a few at a
// time; signals_posix.cpp).
void trackFile(const std::string& path);
void untrackFile(const std::string& path);
// Safe inside a signal handler.
void removeTrackedFiles();
bool filesTracked();
// The git child that runs in the foreground, 0 for none: terminations are passed on to it.
// A negative value names the process group of a child that runs in a group of its own:
// every handled signal is passed on to that group.
void setForegroundChild(pid_t pid);
// Called once a child has ended and is no longer the foreground child: when the tool's
// signal handling is installed, a SIGTERM or SIGHUP that arrived meanwhile, or a SIGINT or
// SIGQUIT that killed the child, ends the tool by that signal (after its clean-up) instead
// of letting it go on to its next step.
void endIfInterrupted(const base::Status& childEnded);
// The terminal state put back when a signal ends the tool while echo is off.
void saveTerminal(int fd, const termios& state);
void forgetTerminal();

}  // namespace qel::platform::posix
