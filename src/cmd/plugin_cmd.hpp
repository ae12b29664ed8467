// Pieces shared by the files of the plugin command family.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cmd/cmd.hpp"
#include "plugin/manager.hpp"

namespace qel::cmd {

// Fails with "plugin names do not exist: [...]" naming, in argument order, every name
// that is not installed.
base::Status validPlugins(const plugin::Manager& manager, const std::vector<std::string>& names);

// Discovers the installed plugins, their hooks talking to the runner's streams.
base::Result<plugin::Manager> discoverPlugins(const Input& input);

std::unique_ptr<cli::CommandNode> pluginInstallCmd(Input& input);
std::unique_ptr<cli::CommandNode> pluginSetCmd(Input& input);

}  // namespace qel::cmd
