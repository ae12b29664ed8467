// The local repository as the flows see it: its remotes (each a possible Corvan server),
// the current branch with its remote, and the local git identity.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"
#include "repository/remote.hpp"
#include "repository/remote_choice.hpp"

namespace qel::repository {

struct Current {
  std::string Branch;
  std::string Remote;
};

struct Account {
  std::string Username;
  std::string Email;
};

class Repository {
 public:
  // New: lists the remotes git knows by name (Runner::ListAllRemotes) and makes each with
  // NewRemote in the fetch direction; one that cannot be read is left out with a warning. A
  // remote that cannot be on a configured server is kept, out of scope, without one.
  // BranchQuestion::Beside asks CheckedOut() of git while the remotes are listed, for a flow
  // that will most likely need the branch (a push always does, a commit on a server does).
  enum class BranchQuestion { WhenNeeded, Beside };
  static base::Result<Repository> New(const git::Runner& runner,
                                       BranchQuestion branch = BranchQuestion::WhenNeeded);

  bool IsLocal() const { return remoteNames_.empty(); }
  const std::vector<std::string>& RemoteNames() const { return remoteNames_; }
  GitRemoter* GetRemote(const std::string& name) const;
  // The named remote as a push sees it (NewRemote with Direction::Push), made once; its
  // error when its push URLs cannot be judged as one.
  base::Result<GitRemoter*> GetPushRemote(const std::string& name);
  Current GetCurrent();
  // The branch HEAD names (CheckedOutBranch), asked of git once: the remote choice, the plan
  // and the server's requests all name the same branch.
  const std::string& CheckedOut();
  // The branch the server is asked about: CheckedOut(), or git's own short name for HEAD
  // when it names no branch ("HEAD" when detached); empty when git names nothing.
  const std::string& BranchName();
  // The remote an operation without an explicit remote concerns, or null.
  GitRemoter* GetDefaultRemote();
  Account GetAccount() const;
  // The repository's git folder (the common one, for a linked work tree) as git named it
  // when the remotes were listed; empty if git did not say.
  const std::optional<std::string>& GitDir() const { return gitDir_; }

  std::map<std::string, std::unique_ptr<GitRemoter>> Remotes;

 private:
  explicit Repository(const git::Runner& runner) : runner_(&runner) {}

  const git::Runner* runner_;
  std::optional<Current> current_;
  std::optional<std::string> checkedOut_;
  std::future<std::string> checkedOutAsked_;
  std::optional<std::string> branchName_;
  std::optional<std::string> gitDir_;
  std::vector<std::string> remoteNames_;
  std::map<std::string, std::unique_ptr<GitRemoter>> pushRemotes_;
};

// Where a command stands for the server's policy, asked in this order: a repository
// without remotes, no remote for the command, a remote on no configured server (all three
// plain git), or a remote on a configured server.
enum class Scope { LocalRepository, NoRemote, OffServer, OnServer };
Scope ScopeOf(const Repository& repo, GitRemoter* remote);

// The remote an argument list names (the first argument not starting with "-" that equals
// a remote's name), else the default remote; null when there is none.
GitRemoter* SelectRemote(Repository& repo, const std::vector<std::string>& args);

}  // namespace qel::repository
