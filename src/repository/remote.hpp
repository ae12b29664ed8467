// One git remote of the local repository, bound to a Corvan server client once InScope
// has found its host among the configured servers.
#pragma once

#include <memory>
#include <string>

#include "corvan/client.hpp"
#include "git/runner.hpp"
#include "git/url.hpp"

namespace qel::repository {

// A remote made from a URL alone (clone, plugin installation): everything but a name.
class UrlRemoter {
 public:
  virtual ~UrlRemoter() = default;
  virtual base::Result<corvan::Account> Account() = 0;
  virtual base::Result<corvan::AdvancedSettings> AdvancedSettings() = 0;
  // The settings for another branch than the current one (a push may move several).
  virtual base::Result<corvan::AdvancedSettings> AdvancedSettingsFor(const std::string& branch) = 0;
  virtual base::Result<corvan::BaseRepoSettings> BaseSettings() = 0;
  virtual bool InScope() = 0;
  virtual bool IsPureUrl() const = 0;
  virtual git::Protocol Protocol() const = 0;
  virtual base::Result<corvan::RepoRules> Rules() = 0;
  // The configured server InScope bound the remote to ("host:port"), empty before.
  virtual std::string Server() const = 0;
  // The repository as the server is asked about it.
  virtual std::string RepoRef() const = 0;
};

class GitRemoter : public UrlRemoter {
 public:
  virtual std::string Name() const = 0;
};

class Remote final : public GitRemoter {
 public:
  Remote(const git::Runner& runner, git::Url url, std::string name);

  base::Result<corvan::Account> Account() override;
  base::Result<corvan::AdvancedSettings> AdvancedSettings() override;
  base::Result<corvan::AdvancedSettings> AdvancedSettingsFor(const std::string& branch) override;
  base::Result<corvan::BaseRepoSettings> BaseSettings() override;
  bool InScope() override;
  bool IsPureUrl() const override;
  git::Protocol Protocol() const override { return protocol_; }
  base::Result<corvan::RepoRules> Rules() override;
  std::string Server() const override { return server_; }
  std::string RepoRef() const override { return Ref; }
  std::string Name() const override { return name_; }

  // "space/name": the URL's space id, or its parent path when there is none, then the name.
  std::string Ref;

 private:
  base::Status requireClient() const;

  const git::Runner* runner_;
  git::Url localRepo_;
  std::string name_;
  std::string currentBranch_;
  git::Protocol protocol_;
  std::unique_ptr<corvan::Client> corvanClient_;
  std::string server_;
};

// NewRemote: reads the remote's URL (which also parses it).
base::Result<std::unique_ptr<GitRemoter>> NewRemote(const git::Runner& runner, const std::string& name);
// ParseRemote: a remote for a URL that is not a git remote yet.
base::Result<std::unique_ptr<UrlRemoter>> ParseRemote(const git::Url& url, const git::Runner& runner);

}  // namespace qel::repository
