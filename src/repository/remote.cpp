#include "repository/remote.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "corvan/server_client.hpp"
#include "git/url.hpp"
#include "log/log.hpp"

namespace qel::repository {
namespace {

// A URL that leads to no configured server: nothing of it is needed but the text.
git::Url offServer(const std::string& address) {
  git::Url url;
  url.Raw = address;
  return url;
}

// Where one URL of a remote leads: a repository on a configured server (server set, url
// parsed), or no server (server null).
struct Destination {
  std::string address;
  const config::RemoteConfig* server = nullptr;
  git::Url url;
};

base::Result<Destination> destinationOf(const config::Config& cfg, const std::string& name,
                                        const std::string& address) {
  const config::RemoteConfig* server = git::ConfiguredServerOf(cfg.Remotes, address);
  if (server == nullptr) return Destination{address, nullptr, offServer(address)};
  base::Result<git::Url> url = git::ParseUrl(address);
  if (!url) return base::fail(git::unreadableServerUrl(name, address, *server));
  return Destination{address, server, std::move(*url)};
}

bool sameRepository(const Destination& a, const Destination& b) {
  if (a.server == nullptr || b.server == nullptr) return a.server == b.server;
  return a.server->UniqueKey() == b.server->UniqueKey() && a.url.SpaceID == b.url.SpaceID &&
         a.url.Parent == b.url.Parent && a.url.Name == b.url.Name;
}

std::string describe(const Destination& destination) {
  const std::string shown = git::maskUrlText(destination.address);
  if (destination.server == nullptr) return fmt::format("{} (not on a configured server)", shown);
  return fmt::format("{} (on {})", shown, destination.server->UniqueKey());
}

// The one URL a remote is judged by: its only destination, or the first of several that
// all lead to the same repository. Several that disagree cannot be judged as one.
base::Result<git::Url> judgedUrl(const config::Config& cfg, const std::string& name,
                                 const std::vector<std::string>& addresses) {
  std::vector<Destination> destinations;
  for (const std::string& address : addresses) {
    TRY_ASSIGN(Destination destination, destinationOf(cfg, name, address));
    destinations.push_back(std::move(destination));
  }
  if (destinations.empty()) return offServer(name);
  for (const Destination& other : destinations) {
    if (sameRepository(destinations.front(), other)) continue;
    std::vector<std::string> listed;
    for (const Destination& each : destinations) listed.push_back(describe(each));
    return base::fail(fmt::format(
        "remote {} pushes to {}: they are not all the same repository on a configured server, and qel "
        "cannot check one push for several; give each URL a remote of its own",
        name, fmt::join(listed, ", ")));
  }
  return std::move(destinations.front().url);
}

}  // namespace

Remote::Remote(const git::Runner& runner, git::Url url, std::string name, std::vector<std::string> pushUrls)
    : Ref((url.SpaceID.empty() ? url.Parent : url.SpaceID) + "/" + url.Name),
      runner_(&runner),
      localRepo_(std::move(url)),
      name_(std::move(name)),
      pushUrls_(std::move(pushUrls)),
      protocol_(localRepo_.Protocol) {
  // The configured server the URL leads to, if any, decides once what the remote asks;
  // a repository has many remotes and a command asks about one, so nothing is started or
  // built for the others.
  if (const config::RemoteConfig* server = git::ConfiguredServerOf(runner.Config.Remotes, localRepo_.Raw)) {
    serverConfig_ = *server;
    server_ = server->UniqueKey();
  }
}

bool Remote::InScope() { return serverConfig_.has_value(); }

bool Remote::IsPureUrl() const {
  log::debugf("local repo: {}", git::formatUrl(localRepo_));
  if (protocol_ == git::ProtocolSSH) return true;
  return localRepo_.User.empty() && localRepo_.Password.empty();
}

base::Result<corvan::Client*> Remote::client() {
  // Asked of a remote off every configured server: a caller that skipped the scope test.
  if (!serverConfig_) return base::fail("remote config is empty, call InScope() first");
  if (!corvanClient_) corvanClient_ = corvan::ClientFor(*serverConfig_, runner_->Config.Debug);
  return corvanClient_.get();
}

void Remote::ResolveLocalFacts(const std::string& checkedOut) {
  if (!currentBranch_ && !checkedOut.empty()) currentBranch_ = checkedOut;
  (void)currentBranch();
}

const std::string& Remote::currentBranch() {
  if (!currentBranch_) {
    auto branch = runner_->CurrBranch();
    currentBranch_ = branch ? branch.text : std::string();
  }
  return *currentBranch_;
}

base::Result<corvan::Account> Remote::Account() {
  TRY_ASSIGN(corvan::Client* server, client());
  return server->GetAccount();
}

base::Result<corvan::AdvancedSettings> Remote::AdvancedSettings() { return AdvancedSettingsFor(currentBranch()); }

base::Result<corvan::AdvancedSettings> Remote::AdvancedSettingsFor(const std::string& branch) {
  TRY_ASSIGN(corvan::Client* server, client());
  return server->GetRepoAdvancedSettings(Ref, branch);
}

corvan::AccountAndSettings Remote::AccountAndSettings() {
  auto server = client();
  if (!server) return {base::fail(server.error()), base::fail(server.error())};
  return (*server)->GetAccountAndSettings(Ref, currentBranch());
}

base::Result<corvan::BaseRepoSettings> Remote::BaseSettings() {
  TRY_ASSIGN(corvan::Client* server, client());
  return server->GetRepoBaseSettings(Ref);
}

corvan::BaseSettingsAndRules Remote::BaseSettingsAndRules() {
  auto server = client();
  if (!server) return {base::fail(server.error()), base::fail(server.error())};
  return (*server)->GetBaseSettingsAndRules(Ref, currentBranch());
}

base::Result<corvan::RepoRules> Remote::Rules() {
  TRY_ASSIGN(corvan::Client* server, client());
  return server->GetRepoRules(Ref, currentBranch());
}

base::Result<std::unique_ptr<GitRemoter>> NewRemote(const git::Runner& runner, const std::string& name,
                                                    Direction direction) {
  TRY_ASSIGN(std::vector<std::string> addresses, runner.RemoteUrls(name, direction == Direction::Push));
  TRY_ASSIGN(git::Url url, judgedUrl(runner.Config, name, addresses));
  if (direction == Direction::Fetch) addresses.clear();
  return std::unique_ptr<GitRemoter>(std::make_unique<Remote>(runner, std::move(url), name, std::move(addresses)));
}

base::Result<std::unique_ptr<UrlRemoter>> ParseRemote(const git::Url& url, const git::Runner& runner) {
  return std::unique_ptr<UrlRemoter>(std::make_unique<Remote>(runner, url, std::string()));
}

}  // namespace qel::repository
