// Pass-through: every command line that is not one of the tool's own goes to the real git,
// routed through the tool's credentials when the repository's origin is on a configured
// server.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/cmd.hpp"
#include "git/config_listing.hpp"
#include "git/offline_scope.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::cmd {
namespace {

// Only remotes whose address leads to a configured server are read: any other is git's
// business (no warning, git's stderr stays git's), and a pass-through off the servers never
// needs the URL parser. Of those, one that does not parse is warned about; only origin is
// returned.
std::optional<git::Url> originFromListing(const config::Config& cfg, const std::vector<git::ConfigOrigin>& listing) {
  std::optional<git::Url> origin;
  for (const auto& remote : git::remotesFromListing(listing)) {
    if (!remote.url) continue;
    const config::RemoteConfig* server = git::ConfiguredServerOf(cfg.Remotes, *remote.url);
    if (server == nullptr) continue;
    base::Result<git::Url> url = git::ParseUrl(*remote.url);
    if (!url) {
      log::warnf("parse remote failed {}", git::unreadableServerUrl(remote.name, *remote.url, *server));
      continue;
    }
    if (remote.name == "origin") origin = std::move(*url);
  }
  return origin;
}

std::vector<std::string> configuredHosts(const config::Config& cfg) {
  std::vector<std::string> hosts;
  for (const auto& remote : cfg.Remotes) hosts.push_back(remote.Host);
  return hosts;
}

process::Command plainCommand(const git::Runner& runner, const std::string& name, const std::vector<std::string>& rest) {
  process::Command plain = runner.base().Clone();
  plain.WithSubName(name).WithArg(rest);
  return plain;
}

}  // namespace

base::Error gitNotRun(const std::vector<std::string>& args, const base::Error& cause) {
  return base::Error(fmt::format("Error running Git command: {}, {}\n", log::formatList(args), cause.message())).asOutcome();
}

base::Result<process::Command> routePassThrough(const git::Runner& runner, const std::string& name,
                                                const std::vector<std::string>& rest) {
  // Most command lines run off the servers; when git's own files prove it, git is not even
  // asked. Options before the sub-command (-C, -c, --git-dir...) leave the question to git.
  if (!name.starts_with("-") && git::provablyOffServers(configuredHosts(runner.Config), runner.BinaryPath)) {
    return plainCommand(runner, name, rest);
  }
  // One listing answers everything the choice needs: the remotes and their URLs. Outside a
  // repository it holds no remotes, and git reports the problem itself.
  auto listing = runner.ListConfigOriginsZ();
  auto origin = listing ? originFromListing(runner.Config, *listing) : std::nullopt;
  if (!origin) return plainCommand(runner, name, rest);
  return runner.RoutedCommand(name, origin->Protocol, rest);
}

base::Status passThrough(Input& input, const std::vector<std::string>& args) {
  const std::string& name = args.front();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Nothing is left to do after git: git becomes the process, so its signals, status and
  // terminal are git's own.
  auto routed = routePassThrough(*input.runner, name, rest);
  base::Status status = routed ? routed->Exec() : base::Status(base::fail(routed.error()));
  return base::fail(gitNotRun(args, status.error()));
}

}  // namespace qel::cmd
