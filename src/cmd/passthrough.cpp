// Pass-through: every command line that is not one of the tool's own goes to the real git,
// routed through the tool's credentials when the repository's origin is on a configured
// server.
#include <algorithm>

#include <fmt/format.h>

#include "cli/execute.hpp"
#include "cmd/cmd.hpp"
#include "git/config_listing.hpp"
#include "git/offline_scope.hpp"
#include "git/provable_remotes.hpp"
#include "git/routing.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::cmd {
namespace {

// Only remotes whose address leads to a configured server are read: any other is git's
// business (no warning, git's stderr stays git's), and a pass-through off the servers never
// needs the URL parser. Of those, one that does not parse is warned about; only origin is
// returned.
std::optional<git::Url> serverOrigin(const config::Config& cfg, const std::vector<git::ConfiguredRemote>& remotes) {
  std::optional<git::Url> origin;
  for (const auto& remote : remotes) {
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

bool anyOnServer(const config::Config& cfg, const std::vector<git::ConfiguredRemote>& remotes) {
  return std::any_of(remotes.begin(), remotes.end(), [&cfg](const git::ConfiguredRemote& remote) {
    return remote.url && git::ConfiguredServerOf(cfg.Remotes, *remote.url) != nullptr;
  });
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

// The remotes as git would list them: from git's files when they prove them, so that git
// runs only once, else from git's own listing. Outside a repository there are none, and
// git reports the problem itself.
std::optional<std::vector<git::ConfiguredRemote>> remotesOf(const git::Runner& runner, git::ConfigTexts* files) {
  if (files != nullptr) {
    if (auto proven = git::provableRemotes(*files)) return proven;
  }
  auto listing = runner.ListConfigOriginsZ();
  if (!listing) return std::nullopt;
  return git::remotesFromListing(*listing);
}

// The user's own options before the sub-command (-c, -C, --git-dir...) go first and the
// tool's routing options after them, so that git reads the tool's helper list last: a
// `-c credential.helper=...` of the user's can never be asked to store the tool's password.
base::Result<process::Command> routedCommand(const git::Runner& runner, const git::Url& origin,
                                             const std::string& name, const std::vector<std::string>& rest) {
  std::vector<std::string> line = {name};
  line.insert(line.end(), rest.begin(), rest.end());
  const std::optional<size_t> word = cli::gitCommandWordIndex(line);
  if (!word || *word == 0) return runner.RoutedCommand(name, origin.Protocol, rest);
  const auto at = line.begin() + static_cast<std::ptrdiff_t>(*word);
  return runner.WithLeadingOptions({line.begin(), at}).RoutedCommand(*at, origin.Protocol, {at + 1, line.end()});
}

}  // namespace

base::Error gitNotRun(const std::vector<std::string>& args, const base::Error& cause) {
  return base::Error(fmt::format("Error running Git command: {}, {}\n", log::formatList(args), cause.message())).asOutcome();
}

base::Result<process::Command> routePassThrough(const git::Runner& runner, const std::string& name,
                                                const std::vector<std::string>& rest) {
  // git asks its helper as `git credential-qel`, and a git without its own copy in its
  // exec path (git for Windows) finds that git on the search path: this stand-in. The
  // helper must see the judgement of the run that asked, as it was handed down, not a
  // refusal of ours.
  if (name == "credential-qel") {
    process::Command helper = plainCommand(runner, name, rest);
    helper.WithEnv(fmt::format("{}={}", git::kRouteVariable, platform::getEnv(git::kRouteVariable).value_or("")));
    return helper;
  }
  // Most command lines run off the servers; when git's own files prove it, git is not even
  // asked. Options before the sub-command (-C, -c, --git-dir...) leave the question to git.
  // Both questions are answered from one read of git's files.
  std::optional<git::ConfigTexts> files =
      name.starts_with("-") ? std::nullopt : git::ConfigTexts::of(runner.BinaryPath);
  if (files && git::provablyOffServers(configuredHosts(runner.Config), *files)) {
    return plainCommand(runner, name, rest);
  }
  auto remotes = remotesOf(runner, files ? &*files : nullptr);
  auto origin = remotes ? serverOrigin(runner.Config, *remotes) : std::nullopt;
  if (!origin) {
    process::Command plain = plainCommand(runner, name, rest);
    // Only origin is judged here: a run that may talk to another remote on a server (git
    // fetch upstream) is left to the helpers the user configured for it, as git would be.
    if (remotes && anyOnServer(runner.Config, *remotes)) {
      plain.WithEnv(fmt::format("{}={}", git::kRouteVariable, git::kNotJudged));
    }
    return plain;
  }
  return routedCommand(runner, *origin, name, rest);
}

base::Status passThrough(Input& input, const std::vector<std::string>& args) {
  const std::string& name = args.front();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Nothing is left to do after git: git becomes the process, so its signals, status and
  // terminal are git's own.
  auto routed = routePassThrough(*input.runner, name, rest);
  base::Status status = routed ? std::move(*routed).Exec() : base::Status(base::fail(routed.error()));
  return base::fail(gitNotRun(args, status.error()));
}

}  // namespace qel::cmd
