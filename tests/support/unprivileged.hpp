// Runs part of a test as an ordinary account, so that a folder without write permission
// refuses writes even when the tests themselves run as the superuser (as in CI containers).
#pragma once

#ifndef _WIN32
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/platform.hpp"

namespace qel::testsupport {

// The account the body runs as when the test runs as the superuser.
inline constexpr uid_t kUnprivilegedId = 65534;

// Runs body in a forked child, as kUnprivilegedId when this process is the superuser (as
// itself otherwise), and returns the child's exit status: body's return value, or -1 when
// the child could not drop its privileges or did not exit normally. The child leaves with
// _exit, so nothing of the test process (buffers, exit handlers) runs twice.
inline int runUnprivileged(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0) {
        ::_exit(255);
      }
    }
    ::_exit(body() & 0xff);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Hands path to the unprivileged account (when running as the superuser), so that the
// body may use it while whatever is not handed over stays closed to it.
inline bool handOver(const std::string& path) {
  if (::geteuid() != 0) return true;
  return ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) == 0;
}

}  // namespace qel::testsupport
#endif
