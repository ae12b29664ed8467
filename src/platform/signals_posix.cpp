// Signals on POSIX systems: the tool behaves as a shell waiting for a foreground job while
// git runs, and ends cleanly (temporary files removed, terminal restored) when interrupted
// while it works itself.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace qel::platform {
namespace {

// A handler may only touch fixed storage, so the files to remove live in slots.
constexpr int kSlots = 16;
char gPaths[kSlots][PATH_MAX];
std::atomic<bool> gUsed[kSlots];

std::atomic<pid_t> gChild{0};
// A termination that arrived while a child ran: the tool ends by it once the child has.
std::atomic<int> gPendingTermination{0};
std::atomic<bool> gInstalled{false};

std::atomic<bool> gTerminalSaved{false};
int gTerminalFd = -1;
termios gTerminal{};

constexpr int kHandled[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void restoreTerminal() {
  if (gTerminalSaved.load()) ::tcsetattr(gTerminalFd, TCSAFLUSH, &gTerminal);
}

[[noreturn]] void dieBy(int signal) {
  restoreTerminal();
  posix::removeTrackedFiles();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void onSignal(int signal) {
  const int savedErrno = errno;
  const pid_t child = gChild.load();
  const bool termination = signal == SIGTERM || signal == SIGHUP;
  if (child > 0) {
    // git, its pager and its editor decide about an interrupt from the terminal; a
    // termination meant for the command is passed on, and ends us once the child ended.
    if (termination) {
      gPendingTermination.store(signal);
      ::kill(child, signal);
    }
    errno = savedErrno;
    return;
  }
  if (child < 0) {
    // A child in a group of its own hears the terminal only through us.
    if (termination) gPendingTermination.store(signal);
    ::kill(child, signal);
    errno = savedErrno;
    return;
  }
  dieBy(signal);
}

}  // namespace

namespace posix {

void trackFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i].load()) continue;
    std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
    gUsed[i].store(true);
    return;
  }
}

void untrackFile(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i].load() && path == gPaths[i]) {
      gUsed[i].store(false);
      return;
    }
  }
}

void removeTrackedFiles() {
  // Files first, then the folders that held them (a temporary folder is tracked with its
  // entries); rmdir leaves a folder that still holds anything.
  bool folders[kSlots] = {};
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i].load() && ::unlink(gPaths[i]) != 0 && (errno == EISDIR || errno == EPERM)) folders[i] = true;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (folders[i]) ::rmdir(gPaths[i]);
    gUsed[i].store(false);
  }
}

bool filesTracked() {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i].load()) return true;
  }
  return false;
}

void setForegroundChild(pid_t pid) { gChild.store(pid); }

void saveTerminal(int fd, const termios& state) {
  gTerminalFd = fd;
  gTerminal = state;
  gTerminalSaved.store(true);
}

void forgetTerminal() { gTerminalSaved.store(false); }

void endIfInterrupted(const Status& childEnded) {
  if (!gInstalled.load()) return;
  int signal = gPendingTermination.exchange(0);
  if (signal == 0 && !childEnded) {
    // As a shell does for its foreground job: an interrupt from the terminal that ended
    // the child was meant for the whole command, whatever the tool meant to do next.
    auto killedBy = childEnded.error().killedBy();
    if (killedBy && (*killedBy == SIGINT || *killedBy == SIGQUIT)) signal = *killedBy;
  }
  if (signal != 0) endBySignal(signal);
}

}  // namespace posix

void installSignalHandling() {
  for (int signal : kHandled) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    // A signal our caller ignores stays ignored, for git too.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    for (int other : kHandled) sigaddset(&handler.sa_mask, other);
    handler.sa_flags = SA_RESTART;
    ::sigaction(signal, &handler, nullptr);
  }
  gInstalled.store(true);
}

void endBySignal(int signal) {
  std::fflush(stdout);
  std::fflush(stderr);
  dieBy(signal);
}

}  // namespace qel::platform
