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

namespace qel::testing {

// A path of the build machine as programs under wine name it (through the Z: drive).
std::string winePath(std::string_view hostPath);
// The other way round: a Z: path as the build machine names it.
std::string hostPath(std::string_view winePath);

// The git for Windows of the tests (mingw64/bin/git.exe).
std::string windowsGitPath();

// The sandbox of the Windows build: home/ is also USERPROFILE, bin/ holds copies of the
// built executable and comes first on Path (then git.exe's folder and the sh stand-in),
// and the configuration names git.exe.
class WindowsSandbox : public ScratchSandbox {
 public:
  WindowsSandbox();

  // bin/<name>, a copy of the built executable; made on first use. The full path.
  std::string link(const std::string& name) const;

  // The built executable started as bin/<name>.
  ProcessResult run(const std::string& name, const std::vector<std::string>& args,
                    const RunOptions& options = {}) const;

 protected:
  std::vector<std::string> buildEnvironment() const override;
};

}  // namespace qel::testing
