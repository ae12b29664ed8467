/*
 * Converts paths between the build machine's form and wine's, and runs the built executable from a
 * scratch folder under a chosen name. A run first ensures that bin holds a copy of that name, then
 * starts it by full path. A copy that cannot be read or written ends in an exception.
 */
#include "support/windows_sandbox.hpp"

#include <stdexcept>

#include "platform/platform.hpp"

namespace qel::testing {
namespace {

void check(const base::Status& status, const std::string& what) {
  if (!status) throw std::runtime_error(what + ": " + status.error().message());
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string winePath(std::string_view hostPath) {
  return startsWith(hostPath, "/") ? "Z:" + std::string(hostPath) : std::string(hostPath);
}

std::string hostPath(std::string_view winePath) {
  std::string path(winePath);
  // Without a Z: prefix the path comes back untouched, backslashes included; Z:\srv\a.git becomes
  // /srv/a.git.
  if (path.size() < 2 || (path.compare(0, 2, "Z:") != 0 && path.compare(0, 2, "z:") != 0)) return path;
  path.erase(0, 2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string windowsGitPath() { return winePath(QEL_WINDOWS_GIT "/mingw64/bin/git.exe"); }

WindowsSandbox::WindowsSandbox() : ScratchSandbox(windowsGitPath()) {}

std::string WindowsSandbox::link(const std::string& name) const {
  // A copy rather than a symbolic link, which needs rights a Windows user may not have.
  std::string copy = platform::joinPath(path("bin"), name);
  // An existing file is returned as it is, with no comparison to the built executable, so repeated
  // runs copy once per name.
  if (platform::exists(copy)) return copy;
  auto binary = platform::readFile(winePath(QEL_BINARY));
  if (!binary) throw std::runtime_error("read " + std::string(QEL_BINARY) + ": " + binary.error().message());
  check(platform::writeFile(copy, *binary, 0755), "copy the executable to " + copy);
  return copy;
}

std::vector<std::string> WindowsSandbox::buildEnvironment() const {
  const std::string gitBin = platform::dirName(windowsGitPath());
  // Order matters: bin precedes the real git's folder, so a linked git.exe is found before the git
  // it stands in front of.
  return {"Path=" + path("bin") + ";" + gitBin + ";" + winePath(QEL_SH_DIR) + ";" +
              platform::getEnv("Path").value_or("C:\\windows\\system32;C:\\windows"),
          "USERPROFILE=" + home()};
}

ProcessResult WindowsSandbox::run(const std::string& name, const std::vector<std::string>& args,
                                  const RunOptions& options) const {
  return runProgram(link(name), args, runEnvironment(options), runFolder(options), options.input);
}

}  // namespace qel::testing
