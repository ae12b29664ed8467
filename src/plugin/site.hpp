// Where the hooks of a user's command run: in the repository that command works in, as git
// itself runs its hooks.
#pragma once

#include "base/error.hpp"
#include "plugin/types.hpp"

namespace qel::plugin {

// The top folder of the work tree (a bare repository's git folder) as git reports it
// through the runner of the user's command, with its leading options and environment.
// When the user named the repository by options or variables (git --git-dir=... commit,
// GIT_DIR=...), the hook gets GIT_DIR and GIT_WORK_TREE as absolute paths, as git's own
// hooks get them, so that its git finds the same repository from the hook's folder.
base::Result<HookSite> HookSiteOf(const git::Runner& runner);

}  // namespace qel::plugin
