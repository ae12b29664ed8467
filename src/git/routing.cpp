/*
 * Adds the tool's credential helper and user agent to git commands, by a means that depends on the
 * transport. RoutedCommand clones the runner's base command, applies the caller's arguments and
 * options, and adds the routing last; RunWithQel runs what it returns. RoutedRunOptions packs the
 * HTTP flags and the routed mark as options for a captured run instead.
 */
#include "git/routing.hpp"

#include <fmt/format.h>

#include "git/config_listing.hpp"
#include "meta/build_info.hpp"

namespace qel::git {
namespace {

// These sub-commands leave RoutedCommand before the protocol is looked at, so an empty or
// unsupported one is no error for them.
bool neverRouted(const std::string& name) { return name == "config" || name == "log" || name == "diff"; }

}  // namespace

std::string UserAgent() { return fmt::format("qel/{}", meta::Release); }

std::vector<std::string> RoutingOptions() {
  // The empty value must come first: after "qel" it would clear the tool's own helper too.
  return {"-c", "credential.helper=", "-c", "credential.helper=qel",
          "-c", fmt::format("http.userAgent={}", UserAgent())};
}

Options RoutedRunOptions(std::vector<std::string> extraFlags) {
  std::vector<std::string> flags = RoutingOptions();
  flags.insert(flags.end(), extraFlags.begin(), extraFlags.end());
  return {std::make_shared<process::OptionAddFlag>(std::move(flags)),
          std::make_shared<process::OptionAddEnv>(
              std::vector<std::string>{fmt::format("{}={}", kRouteVariable, kRouted)})};
}

base::Result<std::vector<ConfigOrigin>> Runner::ListConfigOriginsZ() const {
  // With -z each record ends in NUL, so Output's trimming of one final newline takes nothing from
  // the last value.
  auto result = Output("config", {"--list", "--show-origin", "--show-scope", "-z"});
  if (!result) return base::fail(result.error());
  return parseConfigListingZ(result.text);
}

base::Result<process::Command> Runner::RoutedCommand(const std::string& name, const Protocol& protocol,
                                                     const std::vector<std::string>& args,
                                                     const Options& options) const {
  process::Command c = cmd_.Clone();
  c.WithSubName(name).WithArg(args).WithOpt(options);
  if (neverRouted(name)) return c;
  // An SSH run gets no helper flags and no routed mark; only the user agent travels, through ssh's
  // SetEnv.
  if (protocol == ProtocolSSH) {
    c.WithEnv(fmt::format("GIT_SSH_COMMAND=ssh -o SetEnv=SSH_USER_AGENT={}", UserAgent()));
    return c;
  }
  if (protocol == ProtocolHTTP || protocol == ProtocolHTTPS) {
    // After every leading option of the user's, so that the tool's helper list is the one
    // git reads last.
    c.WithFlag(RoutingOptions());
    c.WithEnv(fmt::format("{}={}", kRouteVariable, kRouted));
    return c;
  }
  // An empty protocol, which ParseUrl leaves for "host/g/n.git", ends here as well.
  return base::fail(fmt::format("unsupported protocol: {}", protocol));
}

base::Status Runner::RunWithQel(const std::string& name, const Protocol& protocol,
                                const std::vector<std::string>& args, const Options& options) const {
  TRY_ASSIGN(process::Command c, RoutedCommand(name, protocol, args, options));
  return c.Run();
}

}  // namespace qel::git
