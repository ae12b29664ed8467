// Running a program on a pseudo-terminal of its own.
#include "support/terminal.hpp"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qel::testing {

ProcessResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& workdir) {
  // The pointers refer to the caller's strings, which outlive the call. Both arrays are built
  // before the fork, leaving the child only chdir and execve to do.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // 126 means the folder could not be entered, 127 that the program could not be started. An
    // empty workdir ends in 126, unlike in runProgram.
    if (::chdir(workdir.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ProcessResult result;
  if (pid < 0) {
    result.status = -1;
    result.failure = "forkpty failed";
    return result;
  }
  // The terminal reports EIO once the last writer on its side has gone.
  char buffer[4096];
  // Output is drained before waitpid: a child blocked on a full terminal buffer would otherwise
  // never end.
  while (true) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string plain;
  for (size_t i = 0; i < result.out.size(); ++i) {
    // Only a "\r" right before "\n" goes: "a\rb\r\n" becomes "a\rb\n".
    if (!(result.out[i] == '\r' && i + 1 < result.out.size() && result.out[i + 1] == '\n')) plain += result.out[i];
  }
  result.out = plain;
  return result;
}

}  // namespace qel::testing
