// For running the built Windows programs from a test under wine: where they are, and a
// scratch user profile to run them in.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/run_program.hpp"
#include "support/scratch_dir.hpp"

namespace qel::wintest {

using qel::testing::ProcessResult;
using qel::testing::runProgram;

// The folder the test programs and the built executables share.
inline std::string binDir() { return platform::dirName(platform::executablePath().value_or("")); }
inline std::string built(const std::string& name) { return platform::joinPath(binDir(), platform::exeName(name)); }

// A fresh user profile folder, with what a run in it needs: the environment of this test
// with USERPROFILE pointing there and a search path of the caller's choosing.
class Profile {
 public:
  Profile() = default;
  const std::string& path() const { return dir_.path(); }
  std::string join(std::string_view relative) const { return dir_.join(relative); }
  std::string bin(const std::string& name = {}) const {
    std::string folder = join("bin");
    return name.empty() ? folder : platform::joinPath(folder, platform::exeName(name));
  }
  std::string configPath() const { return join(".qel.yaml"); }

  // Writes a file below the profile (folders made first) and gives its path.
  std::string write(const std::string& relative, std::string_view content) const {
    std::string file = join(relative);
    EXPECT_TRUE(platform::makeDirs(platform::dirName(file)).has_value());
    EXPECT_TRUE(platform::writeFile(file, content).has_value()) << file;
    return file;
  }
  std::string copy(const std::string& from, const std::string& relative) const {
    return write(relative, platform::readFile(from).value_or(""));
  }

  void setPath(std::string path) { path_ = std::move(path); }
  void set(const std::string& name, const std::string& value) { extra_.push_back(name + "=" + value); }

  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (const auto& entry : platform::environment()) {
      std::string name = entry.substr(0, entry.find('=', 1));
      if (platform::envNamesEqual(name, "USERPROFILE") || platform::envNamesEqual(name, "PATH") ||
          name.rfind("GIT_", 0) == 0 || name.rfind("QEL_", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("USERPROFILE=" + path());
    if (!path_.empty()) env.push_back("Path=" + path_);
    // Nothing here may reach a real release server.
    env.push_back("QEL_RELEASE_SERVER=https://127.0.0.1:1");
    env.insert(env.end(), extra_.begin(), extra_.end());
    return platform::dedupeEnvironment(env);
  }

 private:
  testsupport::ScratchDir dir_;
  std::string path_;
  std::vector<std::string> extra_;
};

// The system's own folders, for a search path that finds nothing else.
inline std::string systemPath() {
  std::string root = platform::getEnv("SYSTEMROOT").value_or("C:\\windows");
  return root + "\\system32;" + root;
}

}  // namespace qel::wintest
