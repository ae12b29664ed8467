// Process facts and the environment on POSIX systems.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

// Gives access to the process's own path, its environment variables and its way out. Lookups keep
// an unset variable (nullopt) apart from one set to nothing, though homeDir refuses both. The
// string views are copied into strings first because the C functions need a terminator.
extern char** environ;

namespace qel::platform {

std::string exeName(std::string_view base) { return std::string(base) + std::string(kExeSuffix); }

Result<std::string> executablePath() {
  char buffer[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n < 0) return base::fail("cannot determine the running executable's path");
  return std::string(buffer, static_cast<size_t>(n));
}

bool startedFromDesktop() { return false; }

void exitProcess(int status) {
  // _Exit runs no destructors or atexit handlers and need not flush streams, so the tracked files
  // and both streams are dealt with first.
  posix::removeTrackedFiles();
  std::fflush(stdout);
  std::fflush(stderr);
  // Keeps the low eight bits: -1 becomes 255, and 256 becomes 0.
  std::_Exit(status & 0xff);
}

std::optional<std::string> getEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  // The array ends with a null pointer, and environ itself can be null once the environment has
  // been cleared.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

void setEnv(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unsetEnv(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

bool envNamesEqual(std::string_view a, std::string_view b) { return a == b; }

Result<std::string> homeDir() {
  auto home = getEnv(kHomeVariable);
  if (!home || home->empty()) return base::fail("$HOME is not defined");
  return *home;
}

}  // namespace qel::platform
