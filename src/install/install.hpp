// The installer personality: the server settings appended to the installer go into the
// configuration file, and the installer copies itself into the user's bin folder as the
// tool, with the git and credential-helper names linked to that copy.
#pragma once

#include <string>

#include "base/error.hpp"
#include "config/config.hpp"
#include "platform/platform.hpp"

namespace qel::install {

// Reads (or starts) the configuration, adds the server of the appended block and saves.
// Messages for the user go to out.
base::Result<config::Config> doSetupConfig(platform::OutputStream& out);

// Installs the running executable into the home bin folder and saves the configuration.
base::Status doInstallCmd(config::Config& cfg);

// Copies the file's bytes up to its settings block to dst, replacing dst as a whole.
base::Status copyFile(const std::string& src, const std::string& dst);

}  // namespace qel::install
