// Credential-routed git runs: git takes its credentials from the tool's helper and sends
// the tool's user agent, with every helper of the user's hidden for the one run.
#pragma once

#include <string>
#include <vector>

#include "git/runner.hpp"

namespace qel::git {

// "qel/" followed by the release.
std::string UserAgent();

// The options that go in front of the sub-command of every git run carrying the tool's
// helper. An empty helper value empties git's helper list, and options on the command line
// are read after every configuration file, so the user's helpers of every level (system,
// global, repository, URL-specific) are out of the run and can never be asked to store the
// tool's password. Nothing is copied or changed on disk, so nothing is left to clean up.
std::vector<std::string> RoutingOptions();

}  // namespace qel::git
