#include "support/windows_sandbox.hpp"

#include <stdexcept>

#include "platform/platform.hpp"

namespace qel::testing {
namespace {

void check(const base::Status& status, const std::string& what) {
  if (!status) throw std::runtime_error(what + ": " + status.error().message());
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Variables of the test's own environment that would let the machine's or the wine user's
// settings reach a run (wine passes the build machine's GIT_* variables on).
bool dropped(std::string_view entry) {
  static constexpr std::string_view names[] = {"GIT_", "HOME=", "PAGER=", "EDITOR=", "VISUAL=",
                                                "XDG_CONFIG_HOME=", "LANG=", "LANGUAGE=", "LC_"};
  for (auto name : names) {
    if (startsWith(entry, name)) return true;
  }
  return false;
}

}  // namespace

std::string winePath(std::string_view hostPath) {
  return startsWith(hostPath, "/") ? "Z:" + std::string(hostPath) : std::string(hostPath);
}

std::string hostPath(std::string_view winePath) {
  std::string path(winePath);
  if (path.size() < 2 || (path.compare(0, 2, "Z:") != 0 && path.compare(0, 2, "z:") != 0)) return path;
  path.erase(0, 2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string windowsGitPath() { return winePath(QEL_WINDOWS_GIT "/mingw64/bin/git.exe"); }

WindowsSandbox::WindowsSandbox() : root_(scratch_.path()), home_(platform::joinPath(root_, "home")) {
  check(platform::makeDirs(home_), "create home");
  check(platform::makeDirs(path("bin")), "create bin");
  writeFile("gitconfig",
            "[user]\n\tname = Test Author\n\temail = author@example.com\n"
            "[init]\n\tdefaultBranch = main\n"
            "[advice]\n\tdetachedHead = false\n");
  writeConfig(configYaml(windowsGitPath()));
}

std::string WindowsSandbox::path(std::string_view relative) const { return platform::joinPath(root_, relative); }

void WindowsSandbox::writeConfig(std::string_view yaml) const {
  check(platform::writeFile(platform::joinPath(home_, ".qel.yaml"), yaml, 0600), "write configuration");
}

std::string WindowsSandbox::writeFile(std::string_view relative, std::string_view content) const {
  std::string target = path(relative);
  check(platform::makeDirs(platform::dirName(target)), "create folder for " + target);
  check(platform::writeFile(target, content), "write " + target);
  return target;
}

std::string WindowsSandbox::link(const std::string& name) const {
  // A copy rather than a symbolic link, which needs rights a Windows user may not have.
  std::string copy = platform::joinPath(path("bin"), name);
  if (platform::exists(copy)) return copy;
  auto binary = platform::readFile(winePath(QEL_BINARY));
  if (!binary) throw std::runtime_error("read " + std::string(QEL_BINARY) + ": " + binary.error().message());
  check(platform::writeFile(copy, *binary, 0755), "copy the executable to " + copy);
  return copy;
}

void WindowsSandbox::setEnv(const std::string& name, const std::string& value) {
  extraEnv_.push_back(name + "=" + value);
}

std::vector<std::string> WindowsSandbox::environment() const {
  std::vector<std::string> env;
  for (auto& entry : platform::environment()) {
    if (!dropped(entry)) env.push_back(entry);
  }
  const std::string gitBin = platform::dirName(windowsGitPath());
  env.insert(env.end(),
             {"Path=" + path("bin") + ";" + gitBin + ";" + winePath(QEL_SH_DIR) + ";" +
                  platform::getEnv("Path").value_or("C:\\windows\\system32;C:\\windows"),
              "USERPROFILE=" + home_, "HOME=" + home_, "GIT_CONFIG_NOSYSTEM=1",
              "GIT_CONFIG_GLOBAL=" + path("gitconfig"), "GIT_AUTHOR_DATE=2024-01-01T00:00:00Z",
              "GIT_COMMITTER_DATE=2024-01-01T00:00:00Z", "GIT_PAGER=cat", "PAGER=cat", "GIT_TERMINAL_PROMPT=0",
              "LC_ALL=C", "GIT_CEILING_DIRECTORIES=" + root_,
              // No test ever asks a release server outside this machine.
              "QEL_RELEASE_SERVER=https://127.0.0.1:1"});
  env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
  return platform::dedupeEnvironment(env);
}

ProcessResult WindowsSandbox::run(const std::string& name, const std::vector<std::string>& args,
                                  const RunOptions& options) const {
  std::vector<std::string> env = environment();
  env.insert(env.end(), options.env.begin(), options.env.end());
  return runProgram(link(name), args, platform::dedupeEnvironment(env),
                    options.workdir.empty() ? home_ : options.workdir, options.input);
}

ProcessResult WindowsSandbox::runGit(const std::vector<std::string>& args, const RunOptions& options) const {
  std::vector<std::string> env = environment();
  env.insert(env.end(), options.env.begin(), options.env.end());
  return runProgram(windowsGitPath(), args, platform::dedupeEnvironment(env),
                    options.workdir.empty() ? home_ : options.workdir, options.input);
}

std::string WindowsSandbox::git(const std::string& dir, const std::vector<std::string>& args) const {
  ProcessResult result = runGit(args, RunOptions{dir, {}, {}, {}});
  if (result.status != 0) {
    std::string line = "git";
    for (const auto& arg : args) line += " " + arg;
    throw std::runtime_error(line + " failed in " + dir + ": " + result.err + result.failure);
  }
  return result.out;
}

}  // namespace qel::testing
