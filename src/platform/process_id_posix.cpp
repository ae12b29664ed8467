// Process ids on POSIX systems.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace qel::platform {

int64_t processId() { return static_cast<int64_t>(::getpid()); }

bool processExists(int64_t pid) {
  if (pid <= 0 || static_cast<int64_t>(static_cast<pid_t>(pid)) != pid) return false;
  // Signal 0 only asks: EPERM means a process of another user holds the id.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool stopParentProcess() { return ::kill(::getppid(), SIGKILL) == 0; }

}  // namespace qel::platform
