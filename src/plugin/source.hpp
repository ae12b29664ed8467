// Git runs in a plugin's clone that reach the plugin's source.
#pragma once

#include <string>

#include "base/error.hpp"
#include "git/runner.hpp"
#include "process/command.hpp"

namespace qel::plugin {

// git's sub-command sub in the plugin's clone (plugins runs there), reaching the clone's
// origin: with the tool's credentials when origin is on a configured server, as the
// install's clone reached it, so that a private plugin refreshes with nothing for the user
// to set up; plain git otherwise.
base::Result<process::Command> SourceCommand(const git::Runner& plugins, const std::string& sub);

}  // namespace qel::plugin
