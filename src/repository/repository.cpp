/*
 * Reads the remotes up front and asks git about the branch when it is first wanted. New() fills
 * the remote list and map together; the branch then passes from CheckedOut() through BranchName()
 * to GetCurrent(), with answers kept on the way. GetDefaultRemote() and SelectRemote() choose
 * among the remotes, and ScopeOf() classes the choice.
 */
#include "repository/repository.hpp"

#include "base/background.hpp"
#include "log/log.hpp"

namespace qel::repository {

base::Result<Repository> Repository::New(const git::Runner& runner, BranchQuestion branch) {
  std::future<std::string> askedBranch;
  if (branch == BranchQuestion::Beside) {
    // The task holds a reference to the runner and the Repository a pointer, so the runner must
    // outlive both.
    askedBranch = base::inBackground([&runner] { return CheckedOutBranch(runner); });
  }
  std::optional<std::string> gitDir;
  TRY_ASSIGN(std::vector<std::string> names, runner.ListAllRemotes(&gitDir));
  Repository repo(runner);
  repo.checkedOutAsked_ = std::move(askedBranch);
  repo.gitDir_ = std::move(gitDir);
  for (const auto& name : names) {
    auto remote = NewRemote(runner, name);
    if (!remote) {
      log::warnf("parse remote failed {}", remote.error().message());
      continue;
    }
    // List and map are filled together: GetRemote() finds every name in remoteNames_, and a
    // skipped remote does not count for IsLocal().
    repo.remoteNames_.push_back(name);
    repo.Remotes[name] = std::move(*remote);
  }
  return repo;
}

GitRemoter* Repository::GetRemote(const std::string& name) const {
  auto it = Remotes.find(name);
  return it == Remotes.end() ? nullptr : it->second.get();
}

base::Result<GitRemoter*> Repository::GetPushRemote(const std::string& name) {
  auto found = pushRemotes_.find(name);
  if (found != pushRemotes_.end()) return found->second.get();
  // A failure returns before the map is written, so the next call tries again.
  TRY_ASSIGN(std::unique_ptr<GitRemoter> remote, NewRemote(*runner_, name, Direction::Push));
  GitRemoter* made = remote.get();
  pushRemotes_[name] = std::move(remote);
  return made;
}

const std::string& Repository::CheckedOut() {
  // get() leaves the future invalid, so its answer must be kept in checkedOut_.
  if (!checkedOut_) checkedOut_ = checkedOutAsked_.valid() ? checkedOutAsked_.get() : CheckedOutBranch(*runner_);
  return *checkedOut_;
}

const std::string& Repository::BranchName() {
  if (branchName_) return *branchName_;
  // The full name, not git's shortest one: a tag named like the branch makes that
  // "heads/<branch>", which the server knows nothing of.
  branchName_ = CheckedOut();
  if (branchName_->empty()) {
    auto named = runner_->CurrBranch();
    if (named) branchName_ = named.text;
  }
  return *branchName_;
}

Current Repository::GetCurrent() {
  if (current_) return *current_;
  const std::string& branch = BranchName();
  if (branch.empty()) return Current{};
  current_ = Current{branch, runner_->GetBranchRemote(branch).String()};
  return *current_;
}

GitRemoter* Repository::GetDefaultRemote() {
  if (remoteNames_.size() == 1) return GetRemote(remoteNames_.front());
  Current current = GetCurrent();
  if (current.Branch.empty()) {
    log::error("get current branch failed");
    return nullptr;
  }
  // A branch remote that is not in Remotes gives null here; the search below is not tried.
  if (!current.Remote.empty()) return GetRemote(current.Remote);
  // The map is sorted, so the first remote in scope by name wins, not the first git listed.
  for (auto& [name, remote] : Remotes) {
    if (remote->InScope()) return remote.get();
  }
  if (remoteNames_.empty()) return nullptr;
  return GetRemote(remoteNames_.front());
}

Account Repository::GetAccount() const {
  return Account{runner_->GetUser().String(), runner_->GetEmail().String()};
}

GitRemoter* SelectRemote(Repository& repo, const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (!arg.empty() && arg[0] == '-') continue;
    if (GitRemoter* remote = repo.GetRemote(arg)) return remote;
  }
  return repo.GetDefaultRemote();
}

Scope ScopeOf(const Repository& repo, GitRemoter* remote) {
  if (repo.IsLocal()) return Scope::LocalRepository;
  if (remote == nullptr) return Scope::NoRemote;
  return remote->InScope() ? Scope::OnServer : Scope::OffServer;
}

}  // namespace qel::repository
