// Credential-routed git runs: git takes its credentials from the tool's helper and sends
// the tool's user agent, with every helper of the user's hidden for the one run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "git/runner.hpp"

namespace qel::git {

// Every git run the tool starts says whether the tool routed it, in this variable, which git
// hands on to the credential helpers it asks: the tool's helper answers a run the tool
// started only when the tool routed it. A run judged to be off the configured servers
// therefore never gets a server's password, not even when a server's redirect or a
// helper the user configured for the server's address leads git there.
inline constexpr std::string_view kRouteVariable = "QEL_CREDENTIAL_ROUTE";
inline constexpr std::string_view kRouted = "routed";
inline constexpr std::string_view kNotRouted = "none";
// A plain run whose remote the tool did not judge (a pass-through in a repository where some
// remote other than origin is on a server): the helpers the user configured decide.
inline constexpr std::string_view kNotJudged = "unjudged";

// "qel/" followed by the release.
std::string UserAgent();

// The options that go in front of the sub-command of every git run carrying the tool's
// helper. An empty helper value empties git's helper list, and options on the command line
// are read after every configuration file, so the user's helpers of every level (system,
// global, repository, URL-specific) are out of the run and can never be asked to store the
// tool's password. Nothing is copied or changed on disk, so nothing is left to clean up.
std::vector<std::string> RoutingOptions();

// The options of a captured run of the tool's own that talks to a configured server over
// HTTP(S): the routing options (with extra flags after them) and the routed mark.
Options RoutedRunOptions(std::vector<std::string> extraFlags = {});

}  // namespace qel::git
