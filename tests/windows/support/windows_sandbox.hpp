// The setting of the end-to-end tests under wine: a scratch folder holding the user's
// profile (USERPROFILE, with the tool's configuration), the built executable copied under
// the start names the tests use, the git for Windows built for the tests, and the sh
// stand-in git starts its helpers through. Runs go through the platform layer with an
// environment that keeps the machine's and the wine user's settings away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/qel_process.hpp"
#include "support/scratch_dir.hpp"

namespace qel::testing {

// A path of the build machine as programs under wine name it (through the Z: drive).
std::string winePath(std::string_view hostPath);
// The other way round: a Z: path as the build machine names it.
std::string hostPath(std::string_view winePath);

// The git for Windows of the tests (mingw64/bin/git.exe).
std::string windowsGitPath();

// A scratch folder, removed with everything in it when the sandbox dies:
//   home/        USERPROFILE and HOME of every run, with the tool's .qel.yaml naming git.exe
//   bin/         copies of the built executable, one per start name, first on Path
//   gitconfig    the global git configuration (a fixed identity, branch main)
class WindowsSandbox {
 public:
  WindowsSandbox();

  const std::string& root() const { return root_; }
  const std::string& home() const { return home_; }
  std::string path(std::string_view relative) const;

  void writeConfig(std::string_view yaml) const;
  // Writes a file below root() (folders created); its full path.
  std::string writeFile(std::string_view relative, std::string_view content) const;
  // bin/<name>, a copy of the built executable; made on first use. The full path.
  std::string link(const std::string& name) const;

  // Adds or replaces one variable of every later run.
  void setEnv(const std::string& name, const std::string& value);
  std::vector<std::string> environment() const;

  // The built executable started as bin/<name>.
  ProcessResult run(const std::string& name, const std::vector<std::string>& args,
                    const RunOptions& options = {}) const;
  // git.exe itself with the same environment, for comparison.
  ProcessResult runGit(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  // git.exe in dir; its standard output. Throws std::runtime_error when it fails.
  std::string git(const std::string& dir, const std::vector<std::string>& args) const;

 private:
  testsupport::ScratchDir scratch_;
  std::string root_;
  std::string home_;
  std::vector<std::string> extraEnv_;
};

}  // namespace qel::testing
