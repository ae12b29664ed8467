// One git remote of the local repository and the configured server its URL leads to, if
// any; the server's client and the current branch are made when a question first needs them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvan/client.hpp"
#include "git/runner.hpp"
#include "git/url.hpp"

namespace qel::repository {

// Which of a remote's URLs an operation uses. git fetches (fetch, pull, clone) from the
// remote's first URL; it pushes to every push URL (pushurl when set, else the URLs, with
// pushInsteadOf before insteadOf), and the push is judged by all of them.
enum class Direction { Fetch, Push };

// A remote made from a URL alone (clone, plugin installation): everything but a name.
class UrlRemoter {
 public:
  virtual ~UrlRemoter() = default;
  // Asks git now what the server's requests will name (the current branch), so that requests
  // sent from another thread start no git of their own beside the caller's. checkedOut: the
  // branch the caller has asked already (empty: ask).
  virtual void ResolveLocalFacts(const std::string& checkedOut = {}) { (void)checkedOut; }
  virtual base::Result<corvan::Account> Account() = 0;
  virtual base::Result<corvan::AdvancedSettings> AdvancedSettings() = 0;
  // Both of the above for the current branch, asked of the server side by side.
  virtual corvan::AccountAndSettings AccountAndSettings() = 0;
  // The settings for another branch than the current one (a push may move several).
  virtual base::Result<corvan::AdvancedSettings> AdvancedSettingsFor(const std::string& branch) = 0;
  virtual base::Result<corvan::BaseRepoSettings> BaseSettings() = 0;
  // BaseSettings and Rules, asked of the server side by side where its version allows.
  virtual corvan::BaseSettingsAndRules BaseSettingsAndRules() = 0;
  // Whether the URL leads to a configured server, so that the server can be asked.
  virtual bool InScope() = 0;
  virtual bool IsPureUrl() const = 0;
  virtual git::Protocol Protocol() const = 0;
  virtual base::Result<corvan::RepoRules> Rules() = 0;
  // The configured server the remote is bound to ("host:port"), empty off every server.
  virtual std::string Server() const = 0;
  // The repository as the server is asked about it.
  virtual std::string RepoRef() const = 0;
};

class GitRemoter : public UrlRemoter {
 public:
  virtual std::string Name() const = 0;
  // The push URLs git gave when the remote was made for a push, as git gave them; empty for
  // a remote made for fetching.
  virtual const std::vector<std::string>& PushUrls() const = 0;
};

class Remote final : public GitRemoter {
 public:
  Remote(const git::Runner& runner, git::Url url, std::string name, std::vector<std::string> pushUrls = {});

  base::Result<corvan::Account> Account() override;
  base::Result<corvan::AdvancedSettings> AdvancedSettings() override;
  corvan::AccountAndSettings AccountAndSettings() override;
  void ResolveLocalFacts(const std::string& checkedOut = {}) override;
  base::Result<corvan::AdvancedSettings> AdvancedSettingsFor(const std::string& branch) override;
  base::Result<corvan::BaseRepoSettings> BaseSettings() override;
  corvan::BaseSettingsAndRules BaseSettingsAndRules() override;
  bool InScope() override;
  bool IsPureUrl() const override;
  git::Protocol Protocol() const override { return protocol_; }
  base::Result<corvan::RepoRules> Rules() override;
  std::string Server() const override { return server_; }
  std::string RepoRef() const override { return Ref; }
  std::string Name() const override { return name_; }
  const std::vector<std::string>& PushUrls() const override { return pushUrls_; }

  // "space/name": the URL's space id, or its parent path when there is none, then the name.
  std::string Ref;

 private:
  // The client of the bound server, made on the first question; an error off every server.
  base::Result<corvan::Client*> client();
  // Asked of git on the first question that needs it.
  const std::string& currentBranch();

  const git::Runner* runner_;
  git::Url localRepo_;
  std::string name_;
  std::vector<std::string> pushUrls_;
  git::Protocol protocol_;
  // The configured server the URL leads to, decided when the remote is made.
  std::optional<config::RemoteConfig> serverConfig_;
  std::string server_;
  std::unique_ptr<corvan::Client> corvanClient_;
  std::optional<std::string> currentBranch_;
};

// NewRemote: the remote as git uses it in the direction, its URLs resolved by git itself
// (Runner::RemoteUrls: insteadOf, pushInsteadOf, pushurl, remotes and branches files, -c
// options) and judged against the configured servers (git::ConfiguredServerOf):
// - no URL leads to a configured server (a local path, file://, another host, another port):
//   a remote that is out of scope, without a word;
// - every URL leads to the same repository on the same server: in scope, on that URL;
// - the URLs lead to a server and elsewhere, or to two repositories: an error that says so,
//   as no single answer covers the push (only Direction::Push can meet several URLs);
// - a URL on a server that is not a repository URL ParseUrl reads: an error in plain words.
// A push flow takes its remote with Direction::Push (Repository::GetPushRemote); every other flow
// with Direction::Fetch.
base::Result<std::unique_ptr<GitRemoter>> NewRemote(const git::Runner& runner, const std::string& name,
                                                    Direction direction = Direction::Fetch);
// ParseRemote: a remote for a URL that is not a git remote yet.
base::Result<std::unique_ptr<UrlRemoter>> ParseRemote(const git::Url& url, const git::Runner& runner);

}  // namespace qel::repository
