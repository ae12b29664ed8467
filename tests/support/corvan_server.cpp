/*
 * Runs a Python server script as a child process for as long as a CorvanServer object lives, and
 * runs git commands that build repositories for tests. The constructor makes a temporary folder,
 * stores the state there, starts the child and learns its port, and with TLS its CA file, from
 * lines on the child's standard output. The destructor ends the child before it deletes the
 * folder. Server and git share the same spawn and wait helpers, and failures detected here surface
 * as std::runtime_error.
 */
#include "support/corvan_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qel::testing {
namespace {

namespace fs = std::filesystem;

// A server that has not printed its port by then is broken, not slow; without a limit a
// broken start would hang the whole test run.
constexpr int kStartLimitMs = 60000;

[[noreturn]] void failWith(const std::string& what) { throw std::runtime_error(what); }

// Reads errno, so it has to run before another call can overwrite the value.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Resetting to -1 makes a second close harmless, so a descriptor can be closed early and again by
// its owner's destructor.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns both ends. O_CLOEXEC keeps them out of children except where spawn duplicates them; a stray
// write end in a child would delay end of file for the reader.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) failWith(systemError("pipe"));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeFd(read);
    closeFd(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

std::string makeTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters inside this string, so
  // the pattern becomes the folder's real path.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-corvan-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) failWith(systemError("mkdtemp"));
  return pattern;
}

// The child's standard streams are the given descriptors (-1: /dev/null); everything else
// the parent holds is close-on-exec.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out,
            int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int targets[3] = {0, 1, 2};
  const int sources[3] = {in, out, err};
  for (int i = 0; i < 3; ++i) {
    if (sources[i] >= 0) {
      // The duplicate made by dup2 does not inherit close-on-exec, so it stays open in the child
      // while the original closes.
      posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
    } else {
      posix_spawn_file_actions_addopen(&actions, targets[i], "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  std::vector<char*> args;
  // These pointers borrow from argv and env, which outlive the spawn call; nothing is copied here.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno, hence strerror(rc) and not
  // systemError.
  if (rc != 0) failWith("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and is reported as -1, which runTestGit treats as
  // a failure like any nonzero status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line from the descriptor, waiting at most until the start limit.
std::string readLine(int fd) {
  std::string line;
  char c = 0;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, kStartLimitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) failWith("the Corvan test server did not answer in time");
    // Reading one byte at a time leaves what follows the newline in the pipe, so the CA line is
    // still there for the next call.
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of file returns what has arrived so far. A child that dies early thus gives an empty
    // line, which start() rejects with the server log in the message.
    if (n <= 0 || c == '\n') return line;
    line += c;
  }
}

// Reads both descriptors to their end without letting either pipe fill up.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[8192];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      failWith(systemError("poll"));
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents, though only POLLIN was asked for; the read then fetches
      // remaining data or reports the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // poll skips negative descriptors. Only this local copy changes; the caller's Pipe still
        // closes the real one.
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The system's interpreter when there is one: version-manager shims on the search path
// take longer to start than the server itself.
std::string pythonProgram() {
  const char* chosen = std::getenv("QEL_TEST_PYTHON");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

}  // namespace

// ---- CorvanServer ---------------------------------------------------------------------

CorvanServer::CorvanServer(nlohmann::json state, CorvanServerOptions options)
    : folder_(makeTempFolder()), stateFile_(folder_ + "/state.json"), state_(std::move(state)), tls_(options.tls) {
  if (!state_.contains("request_log")) state_["request_log"] = folder_ + "/requests.jsonl";
  try {
    writeState();
    start(options);
  } catch (...) {
    stop();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw;
  }
}

CorvanServer::~CorvanServer() {
  stop();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void CorvanServer::start(const CorvanServerOptions& options) {
  std::vector<std::string> argv = {pythonProgram(), std::string(QEL_SOURCE_DIR) + "/tests/support/corvan_server.py",
                                   stateFile_};
  if (options.tls) {
    argv.insert(argv.end(), {"--tls", "--cert-dir", folder_ + "/tls"});
  }
  if (options.port != 0) argv.insert(argv.end(), {"--port", std::to_string(options.port)});
  Pipe in;
  Pipe out;
  std::string logPath = folder_ + "/server.log";
  int err = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err < 0) failWith(systemError("open " + logPath));
  pid_ = spawn(argv, inheritedEnvironment(), in.read, out.write, err);
  ::close(err);
  // The child must hold the only write end, or readLine would see no end of file when the child
  // exits.
  closeFd(out.write);
  // Ownership moves to the object: with -1 left behind, the Pipe destructor does not close the
  // child's standard input when start() returns.
  stdinFd_ = in.write;
  in.write = -1;

  auto startError = [&](const std::string& why) {
    return "the Corvan test server did not start (" + why + "): " + readWholeFile(logPath);
  };
  std::string line = readLine(out.read);
  if (line.rfind("PORT ", 0) != 0) failWith(startError("no port line"));
  // For "PORT 8123", substr(5) leaves "8123".
  port_ = std::stoi(line.substr(5));
  if (options.tls) {
    line = readLine(out.read);
    if (line.rfind("CA ", 0) != 0) failWith(startError("no CA line"));
    caFile_ = line.substr(3);
  }
}

// Can be called repeatedly: both members are -1 afterwards. Waiting after the signal reaps the
// child and ensures it is gone before the folder is deleted.
void CorvanServer::stop() {
  closeFd(stdinFd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    waitFor(pid_);
    pid_ = -1;
  }
}

std::string CorvanServer::requestLogPath() const { return state_["request_log"].get<std::string>(); }

// ---- Git fixtures -----------------------------------------------------------------------

std::string runTestGit(const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (auto& entry : inheritedEnvironment()) {
    // Inherited GIT_ variables, such as GIT_DIR, could point the command at another repository.
    // Fixed identity and times below keep commit ids repeatable.
    if (entry.rfind("GIT_", 0) != 0) env.push_back(entry);
  }
  env.insert(env.end(), {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "GIT_TERMINAL_PROMPT=0",
                         "GIT_AUTHOR_NAME=Test Author", "GIT_AUTHOR_EMAIL=author@example.com",
                         "GIT_COMMITTER_NAME=Test Author", "GIT_COMMITTER_EMAIL=author@example.com",
                         "GIT_AUTHOR_DATE=2024-01-01T00:00:00Z", "GIT_COMMITTER_DATE=2024-01-01T00:00:00Z"});
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  Pipe out;
  Pipe err;
  pid_t pid = spawn(argv, env, -1, out.write, err.write);
  // drain ends only when all write ends are closed, so the parent's copies must go first. Waiting
  // comes after draining, since git could block on a full pipe.
  closeFd(out.write);
  closeFd(err.write);
  std::string stdoutText;
  std::string stderrText;
  drain(out.read, err.read, stdoutText, stderrText);
  int status = waitFor(pid);
  if (status != 0) {
    std::string line;
    for (const auto& a : argv) line += a + " ";
    failWith(line + "failed with status " + std::to_string(status) + ": " + stderrText);
  }
  return stdoutText;
}

// Returns the id of the seeded commit. The path should be absolute: the push runs with -C in the
// work folder, where a relative path would resolve differently than for the bare init.
std::string createSeededBareRepo(const std::string& path, const std::string& branch) {
  std::string work = makeTempFolder();
  // Removes the work folder on every exit, including when a git command throws.
  struct RemoveWork {
    std::string folder;
    ~RemoveWork() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } removeWork{work};
  runTestGit({"init", "-q", "-b", branch, work});
  std::ofstream(work + "/README.md") << "# seeded\n";
  runTestGit({"-C", work, "add", "README.md"});
  runTestGit({"-C", work, "commit", "-q", "-m", "initial commit"});
  runTestGit({"init", "-q", "--bare", "-b", branch, path});
  runTestGit({"-C", work, "push", "-q", path, branch});
  std::string id = runTestGit({"-C", path, "rev-parse", branch});
  if (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

}  // namespace qel::testing
