// The command tree of each personality, the common pre-run step and the pass-through to the
// real git.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "config/config.hpp"
#include "git/runner.hpp"

namespace qel::cmd {

// The shared state of one tree: the loaded configuration and the runner, set by the
// pre-run step before any handler runs.
struct Input {
  std::unique_ptr<config::Config> config;
  std::unique_ptr<git::Runner> runner;
};

struct Tree {
  std::unique_ptr<Input> input = std::make_unique<Input>();
  std::unique_ptr<cli::CommandNode> root;
};

// The tree for the recorded personality.
base::Result<Tree> NewRootCmd();

// git's stand-in reads its configuration before the command line is parsed: without a
// home folder or a configuration file no server is configured and nothing is in scope, so
// the whole command line, whatever it is, goes to the real git on the search path, which
// becomes the process (a git that cannot be started is the failure returned). Otherwise the
// configuration and the runner are kept in input for the pre-run step.
base::Status loadStandInConfiguration(Input& input, const std::vector<std::string>& args);

// The pre-run step shared by the qel, git and credential personalities.
base::Status commonPreRun(Input& input, cli::Context& ctx);

// Runs the git sub-command name with rest, routed when the repository's origin is on a
// configured server; the process is handed over to git and ends as git ends. What returns
// is the failure to start git.
base::Status passThrough(Input& input, const std::vector<std::string>& args);
// The outcome of a command line that git could not be started for.
base::Error gitNotRun(const std::vector<std::string>& args, const base::Error& cause);
// The git command the pass-through hands over to: routed for an in-scope origin, plain
// otherwise.
base::Result<process::Command> routePassThrough(const git::Runner& runner, const std::string& name,
                                                const std::vector<std::string>& rest);

// A git run of push or pull (args: the user's own) that failed may have been refused its
// credentials: the server of the remote it used is asked for the account with
// the saved ones, and a refusal's hint (refused credentials, unknown server name...) is
// added to the error. Other errors come back unchanged.
base::Error withServerHint(const git::Runner& runner, const std::vector<std::string>& args, base::Error error);

// The release checks around commands: the pre-check warns about or refuses to run
// without a newer release; the post-check refreshes the version cache.
base::Status preRunCheckUpdate(Input& input, cli::Context& ctx);
void postRunCheckUpdate(Input& input, cli::Context& ctx);

// The release post-check of push, commit and version (skipped when updates are disabled).
base::Status releasePostCheck(Input& input, cli::Context& ctx);

// The sub-commands, one file each.
std::unique_ptr<cli::CommandNode> newVersionCmd(Input& input);
std::unique_ptr<cli::CommandNode> newGitVersionCmd(Input& input);
std::unique_ptr<cli::CommandNode> newGitHelpCmd(Input& input);
std::unique_ptr<cli::CommandNode> newLoginCmd(Input& input);
std::unique_ptr<cli::CommandNode> newPushHookCmd(Input& input);
std::unique_ptr<cli::CommandNode> newCloneCmd(Input& input);
std::unique_ptr<cli::CommandNode> newPushCmd(Input& input);
std::unique_ptr<cli::CommandNode> newCommitCmd(Input& input);
std::unique_ptr<cli::CommandNode> newPullCmd(Input& input);
std::unique_ptr<cli::CommandNode> newCheckCmd(Input& input);
std::unique_ptr<cli::CommandNode> newPluginCmd(Input& input);
std::unique_ptr<cli::CommandNode> newUpdateCmd(Input& input);
std::unique_ptr<cli::CommandNode> newCredentialCmd(Input& input);
std::unique_ptr<cli::CommandNode> newInstallerCmd();

}  // namespace qel::cmd
