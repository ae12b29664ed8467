// Credential-routed git runs: git takes its credentials from the tool's helper and sends
// the tool's user agent, with the user's own helper hidden for the one run.
#pragma once

#include <string>

#include "git/runner.hpp"

namespace qel::git {

// "qel/" followed by the release.
std::string UserAgent();

// A private copy of one git configuration file, alive for one routed run: removed when
// the object dies.
class TemporaryConfig {
 public:
  TemporaryConfig(const Runner& runner, std::string path) : runner_(&runner), Path(std::move(path)) {}
  TemporaryConfig(TemporaryConfig&& other) noexcept;
  TemporaryConfig& operator=(TemporaryConfig&&) = delete;
  TemporaryConfig(const TemporaryConfig&) = delete;
  ~TemporaryConfig() { Clean(); }

  // git config -f <copy> --unset <key>, with the tool's streams.
  base::Status RemoveKey(const std::string& key) const;
  // Deletes the copy; a failure is ignored.
  void Clean();

 private:
  const Runner* runner_;

 public:
  std::string Path;
};

// Copies the source file into a new private "gitconfig-*" file in the temporary folder.
base::Result<TemporaryConfig> NewTemporaryConfig(const std::string& source, const Runner& runner);

}  // namespace qel::git
