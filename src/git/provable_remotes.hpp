// The repository's remotes read from git's configuration files without starting git, when
// the files prove them, so that a pass-through to a configured server needs only the one
// git process that does the work.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "git/config_listing.hpp"
#include "git/config_file_texts.hpp"

namespace qel::git {

// Exactly what remotesFromListing would give for git's own listing, or nothing when that
// is in any doubt: the layout is not plain (see plainLayout), git's search may stop before
// the repository, a file git may read is not plain to read (see plainRemoteSettings), or a
// file that git reads only sometimes (a system file, config.worktree) sets any remote.
std::optional<std::vector<ConfiguredRemote>> provableRemotes(const std::string& gitPath);

// The same answer from files already laid out (and perhaps already read) for the pass-through.
std::optional<std::vector<ConfiguredRemote>> provableRemotes(ConfigTexts& files);

}  // namespace qel::git
