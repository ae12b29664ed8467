// Plugin setting values in the configuration file: storing them from name=value arguments
// and listing a plugin's settings with their effective values.
#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"
#include "plugin/manager.hpp"

namespace qel::plugin {

// args: one plugin name and any number of name=value settings, in any order. Every name
// must be declared by the plugin; then the values are merged into its entry and the
// configuration file is saved.
base::Status SetConfig(const Manager& manager, config::Config& cfg, const std::vector<std::string>& args);

// Writes "name=value\trequired=B\tdescription" per declared setting, in name order: the
// configured value when there is one (even empty), otherwise the declared default.
base::Status ListConfig(const std::string& name, const Manager& manager, const config::Config& cfg,
                        platform::OutputStream& out);

}  // namespace qel::plugin
