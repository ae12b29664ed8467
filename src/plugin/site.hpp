// Where the hooks of a user's command run: in the folder the user started the command in
// (or the one a leading -C names), told which repository the command works in.
#pragma once

#include "base/error.hpp"
#include "plugin/types.hpp"

namespace qel::plugin {

// The folder the user started the command in, moved by the leading -C options. When the
// user named the repository by options or variables (git --git-dir=... commit,
// GIT_DIR=...), the hook gets GIT_DIR and GIT_WORK_TREE as absolute paths, as git's own
// hooks get them, so that its git finds the same repository from the hook's folder.
base::Result<HookSite> HookSiteOf(const git::Runner& runner);

// The folder the user started the command in, moved by the -C options before the sub-command
// as git moves; absolute.
std::string StartedIn(const git::Runner& runner);

}  // namespace qel::plugin
