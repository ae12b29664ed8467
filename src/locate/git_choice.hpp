// The git the tool hands its command lines to: checked before anything runs, so that a
// git.path that is missing, or that leads back to the tool itself, is one clear refusal
// rather than a failure deep in a flow or a start that starts itself without end.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::locate {

// Set for every child the tool starts: the git it meant to run. A tool that starts with
// it naming its own file was started as git by the tool, in front of itself.
inline constexpr std::string_view kHandOverVariable = "QEL_HANDED_OVER_TO";

// self is the running executable's path as the start found it.

// Refuses a start that the tool's own hand-over made (the marker names the running
// executable): one line naming git.path in configFile and the real git to write there.
base::Status refuseStartAsOwnGit(const std::string& configFile, const std::string& self);

// The configured git (a full path, or a bare name looked up on the search path as a run
// would), or the search's find when none is configured. Refused, as the command's own
// outcome on one line naming git.path and configFile, when it is missing, not a program,
// or the tool itself under any name or link.
base::Result<std::string> checkedGit(const std::string& configured, const std::string& configFile,
                                     const std::string& self);

// Marks the hand-over to gitPath for every child started from now on.
void markHandOver(const std::string& gitPath);

}  // namespace qel::locate
