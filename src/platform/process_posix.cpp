// Child processes on POSIX systems: started directly with posix_spawn (never through a
// shell), their pipes fed and drained together so that no child can block on a full pipe;
// or the process handed over to the child with exec. The child inherits every descriptor
// our caller gave us: only our own are opened close-on-exec.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "platform/internal.hpp"
#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

extern char** environ;

namespace qel::platform {
namespace {

using posix::UniqueFd;

constexpr size_t kChunk = 65536;

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attr_);
    // Start the child with no blocked signals and SIGPIPE at its default, whatever this
    // process ignores while it feeds a pipe.
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    ::posix_spawnattr_setsigdefault(&attr_, &pipe);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  // The child leads a process group of its own.
  void ownGroup() {
    short flags = 0;
    ::posix_spawnattr_getflags(&attr_, &flags);
    ::posix_spawnattr_setpgroup(&attr_, 0);
    ::posix_spawnattr_setflags(&attr_, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Ignores SIGPIPE while it lives, so that a child that stops reading its input makes our
// write fail with EPIPE instead of ending the tool.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old_);
  }
  ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &old_, nullptr); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction old_ {};
};

// Holds SIGTERM, SIGHUP, SIGINT and SIGQUIT back while it lives.
class BlockTerminations {
 public:
  BlockTerminations() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~BlockTerminations() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  BlockTerminations(const BlockTerminations&) = delete;
  BlockTerminations& operator=(const BlockTerminations&) = delete;

 private:
  sigset_t old_{};
};

// How the parent talks to one of the child's standard streams. Everything the child gets
// is first made a descriptor of ours (a copy at 3 or above, a pipe end, /dev/null), so
// that connecting one stream can never clobber the source of another.
struct StreamLink {
  UniqueFd childEnd;   // dup2'ed onto the child's descriptor
  UniqueFd parentEnd;  // our end of the pipe, when the stream is fed or drained by us
};

Result<StreamLink> linkStream(intptr_t native, bool hasStream, bool childReads) {
  StreamLink link;
  if (!hasStream) {
    link.childEnd.reset(::open("/dev/null", (childReads ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
    if (!link.childEnd.valid()) return base::fail(posix::systemError("open", "/dev/null", errno));
    return link;
  }
  if (native >= 0) {
    link.childEnd.reset(::fcntl(static_cast<int>(native), F_DUPFD_CLOEXEC, 3));
    if (!link.childEnd.valid()) return base::fail(posix::systemError("dup", "", errno));
    return link;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return base::fail(posix::systemError("pipe", "", errno));
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  link.childEnd = childReads ? std::move(readEnd) : std::move(writeEnd);
  link.parentEnd = childReads ? std::move(writeEnd) : std::move(readEnd);
  return link;
}

char* cString(const std::string& text) { return const_cast<char*>(text.c_str()); }

// The child's argument and environment vectors as the system calls take them, pointing
// into the description, which outlives them: nothing on the way to git is copied again.
class ChildLine {
 public:
  explicit ChildLine(const ProcessDescription& spec) : inherit_(!spec.env) {
    argv_.reserve(spec.args.size() + 2);
    argv_.push_back(cString(spec.program));
    for (const auto& arg : spec.args) argv_.push_back(cString(arg));
    argv_.push_back(nullptr);
    if (spec.env) {
      for (const std::string* entry : detail::keptEnvironmentEntries(*spec.env)) envp_.push_back(cString(*entry));
    }
    envp_.push_back(nullptr);
  }
  ChildLine(const ChildLine&) = delete;
  ChildLine& operator=(const ChildLine&) = delete;
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return inherit_ ? environ : envp_.data(); }

 private:
  bool inherit_;
  std::vector<char*> argv_, envp_;
};

// Copies whatever the child writes to one of our streams, until the stream is full: then
// our end is closed, and the child's next write fails (SIGPIPE) instead of being read.
bool drain(UniqueFd& fd, OutputStream& sink, char* buffer) {
  ssize_t n = ::read(fd.get(), buffer, kChunk);
  if (n > 0) {
    sink.write(std::string_view(buffer, static_cast<size_t>(n)));
    if (!sink.full()) return true;
    fd.reset();
    return false;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  fd.reset();
  return false;
}

// Feeds the child's input from an InputStream without ever blocking on the pipe.
class Feeder {
 public:
  Feeder(UniqueFd fd, InputStream* source) : fd_(std::move(fd)), source_(source) {
    if (fd_.valid()) ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
  }
  bool active() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

  void onWritable() {
    if (pending_.empty()) {
      pending_.resize(kChunk);
      size_t n = source_->read(pending_.data(), pending_.size());
      pending_.resize(n);
      offset_ = 0;
      if (n == 0) {
        fd_.reset();  // end of input: the child sees end-of-file
        return;
      }
    }
    ssize_t n = ::write(fd_.get(), pending_.data() + offset_, pending_.size() - offset_);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      fd_.reset();  // the child stopped reading (EPIPE): the rest of the input is dropped
      return;
    }
    offset_ += static_cast<size_t>(n);
    if (offset_ == pending_.size()) pending_.clear();
  }
  void stop() { fd_.reset(); }

 private:
  UniqueFd fd_;
  InputStream* source_;
  std::string pending_;
  size_t offset_ = 0;
};

// Exchanges data with the child until its streams close, or until the deadline, if any,
// has passed: then the child's group is killed, our ends are closed and true is returned.
bool pump(Feeder& feeder, UniqueFd& out, OutputStream* outSink, UniqueFd& err, OutputStream* errSink,
          std::optional<std::chrono::steady_clock::time_point> deadline, pid_t group) {
  std::string buffer(kChunk, '\0');
  while (feeder.active() || out.valid() || err.valid()) {
    pollfd fds[3];
    nfds_t count = 0;
    int outIndex = -1, errIndex = -1, inIndex = -1;
    if (out.valid()) fds[outIndex = static_cast<int>(count++)] = {out.get(), POLLIN, 0};
    if (err.valid()) fds[errIndex = static_cast<int>(count++)] = {err.get(), POLLIN, 0};
    if (feeder.active()) fds[inIndex = static_cast<int>(count++)] = {feeder.fd(), POLLOUT, 0};
    int wait = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(-group, SIGKILL);
        feeder.stop();
        out.reset();
        err.reset();
        return true;
      }
      wait = static_cast<int>(std::min<long long>(left.count(), 60000));
    }
    int ready = ::poll(fds, count, wait);
    if (ready == 0) continue;
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Without poll nothing more can be exchanged; closing our ends lets the child finish.
      feeder.stop();
      out.reset();
      err.reset();
      return false;
    }
    if (outIndex >= 0 && fds[outIndex].revents != 0) drain(out, *outSink, buffer.data());
    if (errIndex >= 0 && fds[errIndex].revents != 0) drain(err, *errSink, buffer.data());
    if (inIndex >= 0) {
      short ev = fds[inIndex].revents;
      if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
        feeder.stop();
      } else if (ev & POLLOUT) {
        feeder.onWritable();
      }
    }
  }
  return false;
}

// Waits for a child that has a deadline but whose streams have all closed (or that has
// none to drain): it is killed with its group if it outlives the deadline.
bool awaitDeadline(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      return true;
    }
    ::usleep(20000);
  }
}

// Waits until the child has ended, leaving it to be reaped.
void awaitExit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

// "killed", "terminated", "segmentation fault": the system's text in small letters.
std::string signalName(int signal) {
  const char* text = ::strsignal(signal);
  std::string name = text != nullptr ? text : fmt::format("signal {}", signal);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

Status waitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::fail(posix::systemError("wait", std::to_string(pid), errno));
  }
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 0) return base::ok();
    return base::fail(Error::exitStatus(code));
  }
  if (WIFSIGNALED(status)) {
    return base::fail(Error::exitSignal(WTERMSIG(status), "signal: " + signalName(WTERMSIG(status))));
  }
  return base::fail(Error::exitUnknown("child ended in an unknown way"));
}

Result<std::string> resolveProgram(const std::string& program) {
  if (program.empty()) return base::fail(Error::startFailure("exec: no command"));
  if (program.find('/') != std::string::npos) return program;
  auto found = lookPath(program);
  if (!found) {
    return base::fail(Error::startFailure(fmt::format("exec: \"{}\": executable file not found in $PATH", program)));
  }
  return *found;
}

// The same stream object for output and error that we must feed ourselves: one pipe.
bool sharesOnePipe(const ProcessDescription& spec) {
  return spec.out != nullptr && spec.out == spec.err && spec.out->nativeHandle() < 0;
}

}  // namespace

Status runProcess(const ProcessDescription& spec) {
  TRY_ASSIGN(std::string path, resolveProgram(spec.program));
  if (!spec.workdir.empty() && !isDirectory(spec.workdir)) {
    int err = exists(spec.workdir) ? ENOTDIR : ENOENT;
    return base::fail(Error::startFailure(posix::systemError("chdir", spec.workdir, err).message()));
  }

  auto link = [](intptr_t native, bool has, bool reads) -> Result<StreamLink> {
    auto r = linkStream(native, has, reads);
    if (!r) return base::fail(Error::startFailure(r.error().message()));
    return r;
  };
  TRY_ASSIGN(StreamLink in, link(spec.in ? spec.in->nativeHandle() : -1, spec.in != nullptr, true));
  TRY_ASSIGN(StreamLink out, link(spec.out ? spec.out->nativeHandle() : -1, spec.out != nullptr, false));
  StreamLink err;
  if (sharesOnePipe(spec)) {
    // Both child streams write into the one pipe, so the reader sees them in the order
    // the child wrote them.
    err.childEnd.reset(::fcntl(out.childEnd.get(), F_DUPFD_CLOEXEC, 3));
    if (!err.childEnd.valid()) return base::fail(Error::startFailure(posix::systemError("dup", "", errno).message()));
  } else {
    TRY_ASSIGN(err, link(spec.err ? spec.err->nativeHandle() : -1, spec.err != nullptr, false));
  }

  SpawnActions actions;
  ::posix_spawn_file_actions_adddup2(actions.get(), in.childEnd.get(), STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), out.childEnd.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err.childEnd.get(), STDERR_FILENO);
  if (!spec.workdir.empty()) ::posix_spawn_file_actions_addchdir_np(actions.get(), spec.workdir.c_str());
  SpawnAttributes attributes;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (spec.deadline) {
    attributes.ownGroup();
    deadline = std::chrono::steady_clock::now() + *spec.deadline;
  }

  const ChildLine line(spec);

  pid_t pid = -1;
  int rc = 0;
  {
    // A termination that arrives while the child starts is held until it is known whom to
    // pass it on to.
    BlockTerminations block;
    rc = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), line.argv(), line.envp());
    // A negative id names the child's group, which the terminal's signals do not reach.
    if (rc == 0) posix::setForegroundChild(deadline ? -pid : pid);
  }
  if (rc != 0) return base::fail(Error::startFailure(fmt::format("fork/exec {}: {}", path, posix::errnoText(rc))));

  // Our copies of the child's ends must go, or we would never see end-of-file.
  in.childEnd.reset();
  out.childEnd.reset();
  err.childEnd.reset();
  bool timedOut = false;
  {
    std::optional<IgnoreSigpipe> ignore;
    if (in.parentEnd.valid()) ignore.emplace();
    Feeder feeder(std::move(in.parentEnd), spec.in.get());
    timedOut = pump(feeder, out.parentEnd, spec.out.get(), err.parentEnd, spec.err.get(), deadline, pid);
  }
  if (deadline && !timedOut) timedOut = awaitDeadline(pid, *deadline);
  // Until it is reaped the child's id cannot be reused, so a signal passed on meanwhile
  // never reaches a stranger.
  awaitExit(pid);
  posix::setForegroundChild(0);
  Status ended = waitChild(pid);
  posix::endIfInterrupted(ended);
  if (timedOut) return base::fail(Error(ErrDeadlinePassed));
  return ended;
}

Status execProcess(const ProcessDescription& spec) {
  auto isFd = [](const auto& stream, intptr_t fd) { return stream != nullptr && stream->nativeHandle() == fd; };
  const bool ownStreams = isFd(spec.in, STDIN_FILENO) && isFd(spec.out, STDOUT_FILENO) && isFd(spec.err, STDERR_FILENO);
  // Where the process cannot be replaced (streams of its own, temporary files to remove on
  // the way out), git runs as a child and the tool ends as it ended: to the caller this is
  // the same exec, which returns only when git could not be started.
  if (!ownStreams || posix::filesTracked()) return endAsChildEnded(runProcess(spec));

  TRY_ASSIGN(std::string path, resolveProgram(spec.program));
  if (!spec.workdir.empty() && ::chdir(spec.workdir.c_str()) != 0) {
    return base::fail(Error::startFailure(posix::systemError("chdir", spec.workdir, errno).message()));
  }
  const ChildLine line(spec);

  std::fflush(nullptr);
  ::execve(path.c_str(), line.argv(), line.envp());
  return base::fail(Error::startFailure(fmt::format("fork/exec {}: {}", path, posix::errnoText(errno))));
}

}  // namespace qel::platform
