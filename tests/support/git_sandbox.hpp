// A scratch git repository for tests that drive the runner, the validators and the flows
// in process: the process works inside the repository while the test runs, and git is
// kept away from the machine's and the user's settings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_dir.hpp"

namespace qel::testing {

// The real git on the search path.
inline std::string sandboxGitPath() { return platform::lookPath("git").value_or("/usr/bin/git"); }

class GitSandbox {
 public:
  // A repository on branch main whose one commit adds README.md; the process works in it.
  GitSandbox() {
    (void)platform::writeFile(scratch_.join("gitconfig"),
                        "[user]\n\tname = alice\n\temail = alice@example.com\n"
                        "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n");
    repo_ = scratch_.join("repo");
    (void)platform::makeDirs(repo_);
    savedDir_ = std::filesystem::current_path();
    git({"init", "-q", "-b", "main"});
    commit("README.md", "hello\n", "initial commit");
    std::filesystem::current_path(repo_);
    cfg_.Git.Path = sandboxGitPath();
  }
  ~GitSandbox() { std::filesystem::current_path(savedDir_); }
  GitSandbox(const GitSandbox&) = delete;
  GitSandbox& operator=(const GitSandbox&) = delete;

  const std::string& repo() const { return repo_; }
  std::string path(std::string_view relative) const { return scratch_.join(relative); }

  // Runs the real git in dir (the repository when empty) and returns its standard output.
  std::string git(const std::vector<std::string>& args, const std::string& dir = {}) const {
    auto out = std::make_shared<platform::BufferStream>();
    auto err = std::make_shared<platform::BufferStream>();
    platform::ProcessDescription spec;
    spec.program = sandboxGitPath();
    spec.args = args;
    spec.workdir = dir.empty() ? repo_ : dir;
    spec.out = out;
    spec.err = err;
    if (!platform::runProcess(spec)) {
      std::string line = "git";
      for (const auto& arg : args) line += " " + arg;
      throw std::runtime_error(line + " failed: " + err->data());
    }
    return out->data();
  }

  // Writes a file of the work tree (folders created).
  void write(const std::string& file, std::string_view content) const {
    const std::string target = platform::joinPath(repo_, file);
    (void)platform::makeDirs(platform::dirName(target));
    if (!platform::writeFile(target, content)) throw std::runtime_error("cannot write " + target);
  }
  void commit(const std::string& file, std::string_view content, const std::string& message) const {
    write(file, content);
    git({"add", "--", file});
    git({"commit", "-q", "-m", message});
  }

  config::Config& config() { return cfg_; }
  // The runner, made on first use: its environment is the one the sandbox set up, and git's
  // output goes to the buffers below.
  git::Runner& runner() {
    if (!runner_) runner_ = std::make_unique<git::Runner>(cfg_, platform::Streams{nullptr, out_, err_});
    return *runner_;
  }
  const std::string& out() const { return out_->data(); }
  const std::string& err() const { return err_->data(); }

 private:
  testsupport::ScratchDir scratch_;
  testsupport::ScopedEnv home_{std::string(platform::kHomeVariable), scratch_.path()};
  testsupport::ScopedEnv noSystem_{"GIT_CONFIG_NOSYSTEM", "1"};
  testsupport::ScopedEnv global_{"GIT_CONFIG_GLOBAL", scratch_.join("gitconfig")};
  testsupport::ScopedEnv ceiling_{"GIT_CEILING_DIRECTORIES", scratch_.path()};
  testsupport::ScopedEnv authorDate_{"GIT_AUTHOR_DATE", "2024-01-01T00:00:00Z"};
  testsupport::ScopedEnv committerDate_{"GIT_COMMITTER_DATE", "2024-01-01T00:00:00Z"};
  testsupport::ScopedEnv prompt_{"GIT_TERMINAL_PROMPT", "0"};
  testsupport::ScopedEnv gitDir_{"GIT_DIR", std::nullopt};
  testsupport::ScopedEnv workTree_{"GIT_WORK_TREE", std::nullopt};
  std::string repo_;
  std::filesystem::path savedDir_;
  config::Config cfg_;
  std::shared_ptr<platform::BufferStream> out_ = std::make_shared<platform::BufferStream>();
  std::shared_ptr<platform::BufferStream> err_ = std::make_shared<platform::BufferStream>();
  std::unique_ptr<git::Runner> runner_;
};

}  // namespace qel::testing
