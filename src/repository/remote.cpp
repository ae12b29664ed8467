#include "repository/remote.hpp"

#include "git/url.hpp"
#include "httplib/url.hpp"
#include "log/log.hpp"

namespace qel::repository {
namespace {

std::string currentBranchOf(const git::Runner& runner) {
  auto branch = runner.CurrBranch();
  return branch ? branch.text : std::string();
}

}  // namespace

Remote::Remote(const git::Runner& runner, git::Url url, std::string name)
    : Ref((url.SpaceID.empty() ? url.Parent : url.SpaceID) + "/" + url.Name),
      runner_(&runner),
      localRepo_(std::move(url)),
      name_(std::move(name)),
      currentBranch_(currentBranchOf(runner)),
      protocol_(localRepo_.Protocol) {}

bool Remote::InScope() {
  const config::Config& cfg = runner_->Config;
  for (const auto& server : cfg.Remotes) {
    if (server.Host != localRepo_.Host) continue;
    httplib::HTTPServer endpoint;
    endpoint.Schema = server.Protocol;
    endpoint.Host = server.Host;
    endpoint.Port = server.Port;
    endpoint.Debug = cfg.Debug;
    std::string token = server.ApiVersion == "v2" ? server.Username + ":" + server.Password : server.Password;
    corvanClient_ = corvan::NewWithVersion(endpoint, server.ApiVersion)->WithToken(token);
    server_ = server.UniqueKey();
    return true;
  }
  return false;
}

bool Remote::IsPureUrl() const {
  log::debugf("local repo: {}", git::formatUrl(localRepo_));
  if (protocol_ == git::ProtocolSSH) return true;
  return localRepo_.User.empty() && localRepo_.Password.empty();
}

base::Status Remote::requireClient() const {
  if (!corvanClient_) return base::fail("remote config is empty, call InScope() first");
  return base::ok();
}

base::Result<corvan::Account> Remote::Account() {
  TRY(requireClient());
  return corvanClient_->GetAccount();
}

base::Result<corvan::AdvancedSettings> Remote::AdvancedSettings() { return AdvancedSettingsFor(currentBranch_); }

base::Result<corvan::AdvancedSettings> Remote::AdvancedSettingsFor(const std::string& branch) {
  TRY(requireClient());
  return corvanClient_->GetRepoAdvancedSettings(Ref, branch);
}

base::Result<corvan::BaseRepoSettings> Remote::BaseSettings() {
  TRY(requireClient());
  return corvanClient_->GetRepoBaseSettings(Ref);
}

base::Result<corvan::RepoRules> Remote::Rules() {
  TRY(requireClient());
  return corvanClient_->GetRepoRules(Ref, currentBranch_);
}

base::Result<std::unique_ptr<GitRemoter>> NewRemote(const git::Runner& runner, const std::string& name) {
  TRY_ASSIGN(git::Url url, runner.GetRepoUrl(name));
  return std::unique_ptr<GitRemoter>(std::make_unique<Remote>(runner, std::move(url), name));
}

base::Result<std::unique_ptr<UrlRemoter>> ParseRemote(const git::Url& url, const git::Runner& runner) {
  return std::unique_ptr<UrlRemoter>(std::make_unique<Remote>(runner, url, std::string()));
}

}  // namespace qel::repository
