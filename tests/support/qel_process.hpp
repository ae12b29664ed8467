// Runs the built executable as a user would start it: through a link with a chosen start
// name, in a scratch home with its own configuration file and git settings, with given
// arguments, folder, environment and input; also makes small git repositories and fake
// git programs that record how they were called.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.hpp"
#include "support/scratch_dir.hpp"

namespace qel::testing {

// A test expectation: the tool's run gave what git's gave (status, standard output and
// standard error, byte for byte).
void expectSameAsGit(const ProcessResult& viaTool, const ProcessResult& real);


// The real git on the search path (never the tool itself), as a full path.
const std::string& realGitPath();

// The configuration file text: the git path, the servers (YAML list items under
// "remotes:", each line already indented; empty: no servers) and release checks switched
// off so that no run ever looks for a release.
std::string configYaml(const std::string& gitPath, std::string_view remotesYaml = {});

struct RunOptions {
  std::string workdir{};               // empty: the sandbox's home folder
  std::string input{};                 // standard input text
  std::vector<std::string> env{};      // NAME=value entries, applied last (they win)
  std::optional<std::string> argv0{};  // a start name other than the link's full path
};

// What the sandboxes of both builds share. A scratch folder, removed with everything in it
// when the sandbox dies:
//   home/             HOME of every run, with .qel.yaml naming the sandbox's git
//   bin/              the built executable under each start name
//   gitconfig         the global git configuration (a fixed identity, branch main)
// The environment of every run is the test's own without any GIT_* variable, HOME,
// pagers or editors, plus: HOME, GIT_CONFIG_NOSYSTEM=1, GIT_CONFIG_GLOBAL, fixed author
// and committer dates (so equal steps give equal commit ids), GIT_PAGER=cat, PAGER=cat,
// GIT_TERMINAL_PROMPT=0, LC_ALL=C, GIT_CEILING_DIRECTORIES set to the scratch folder so
// that no repository outside it is ever found, and the entries of the build's own sandbox.
class ScratchSandbox {
 public:
  ScratchSandbox(const ScratchSandbox&) = delete;
  ScratchSandbox& operator=(const ScratchSandbox&) = delete;

  const std::string& root() const { return root_; }
  const std::string& home() const { return home_; }
  // root() joined with a relative path.
  std::string path(std::string_view relative) const;
  std::string configPath() const;

  void writeConfig(std::string_view yaml) const;
  // Writes a file below root() (folders created), with the mode.
  std::string writeFile(std::string_view relative, std::string_view content, int mode = 0644) const;

  // Adds or replaces one variable of every later run.
  void setEnv(const std::string& name, const std::string& value);
  std::vector<std::string> environment() const;

  // The sandbox's git itself with the same environment, for comparison.
  ProcessResult runGit(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  // The sandbox's git in dir; its standard output. Throws std::runtime_error with git's
  // output when it fails.
  std::string git(const std::string& dir, const std::vector<std::string>& args) const;

 protected:
  // gitPath: the git the configuration names and runGit starts.
  explicit ScratchSandbox(std::string gitPath);
  virtual ~ScratchSandbox();

  // The variables only this build's runs have.
  virtual std::vector<std::string> buildEnvironment() const = 0;
  // environment() with the run's own entries last (they win).
  std::vector<std::string> runEnvironment(const RunOptions& options) const;
  // The run's folder: the home folder unless the options name one.
  std::string runFolder(const RunOptions& options) const;

 private:
  testsupport::ScratchDir scratch_;
  std::string root_;
  std::string home_;
  std::string gitPath_;
  std::vector<std::string> extraEnv_;
};

// The sandbox of the Linux build: bin/ holds links to the built executable, the
// configuration names the real git, and every run also has GIT_EDITOR=true.
class QelSandbox : public ScratchSandbox {
 public:
  QelSandbox();
  ~QelSandbox() override;

  void removeConfig() const;

  // bin/<name> linked to the built executable; made on first use. The full path is
  // returned.
  std::string link(const std::string& name) const;

  // The built executable started under name (through its link) with the arguments.
  ProcessResult run(const std::string& name, const std::vector<std::string>& args,
                    const RunOptions& options = {}) const;

  // A new repository at root()/name on branch main whose one commit adds README.md.
  std::string makeRepo(std::string_view name) const;
  // Writes a file in a repository and commits it with the message.
  void commitFile(const std::string& repo, const std::string& file, std::string_view content,
                  const std::string& message) const;

 protected:
  std::vector<std::string> buildEnvironment() const override;
};

// A stand-in for git: a script that records the arguments of every call and then runs a
// shell snippet (by default "exit 0": nothing printed, success). Use "exec <real git>
// \"$@\"" to record and still run the real git.
class FakeGit {
 public:
  FakeGit(const QelSandbox& sandbox, std::string_view name, std::string_view tail = "exit 0");

  const std::string& path() const { return path_; }
  // Every recorded call, oldest first, each as its argument list.
  std::vector<std::vector<std::string>> calls() const;
  // The calls whose first argument is word.
  std::vector<std::vector<std::string>> callsOf(std::string_view word) const;

 private:
  std::string path_;
  std::string log_;
};

// A test whose configuration names a recording fake git instead of the real one, to see
// what reaches git (or that nothing does).
class RecordingGitTest : public ::testing::Test {
 protected:
  RecordingGitTest() : git_(sandbox_, "git") { sandbox_.writeConfig(configYaml(git_.path())); }

  QelSandbox sandbox_;
  FakeGit git_;
};

}  // namespace qel::testing
