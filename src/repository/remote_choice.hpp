// Which remote a command talks to, chosen once as git chooses it, and shared by the push,
// `qel check --push`, the pull and the hooks they run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"

namespace qel::repository {

enum class RemotePurpose { Fetch, Push };

// The facts git chooses from: the repository operand as typed, the current branch (empty
// when HEAD is detached), the names of the configured remotes, and the values of
// branch.<branch>.pushRemote, remote.pushDefault and branch.<branch>.remote (empty: unset).
struct RemoteFacts {
  std::optional<std::string> operand;
  std::string branch;
  std::vector<std::string> remoteNames;
  std::string branchPushRemote;
  std::string pushDefault;
  std::string branchRemote;
};

// The operand when there is one; for a push, the branch's pushRemote, then
// remote.pushDefault; then the branch's remote, the only remote when there is just one,
// and otherwise "origin". What it names may be a remote, a URL or a path.
std::string chooseRemote(RemotePurpose purpose, const RemoteFacts& facts);

// The branch HEAD names, as git push and pull take it: its name even before its first
// commit; empty on a detached HEAD (never the word "HEAD").
std::string CheckedOutBranch(const git::Runner& runner);

// The facts as git reads them through the runner (its leading options included).
RemoteFacts readRemoteFacts(const git::Runner& runner, const std::string& branch,
                            const std::vector<std::string>& remoteNames, std::optional<std::string> operand);

}  // namespace qel::repository
