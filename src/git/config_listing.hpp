// git's configuration as one NUL-separated listing with scopes and origins, and what the
// credential routing reads from it: the remotes with their URLs, and the helper entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"

namespace qel::git {

// Parses the output of "git config --list --show-origin --show-scope -z": entries of
// scope NUL origin NUL key [LF value] NUL. Values may hold line breaks.
std::vector<ConfigOrigin> parseConfigListingZ(const std::string& listing);

// A remote as git's configuration declares it: its name and the last url it sets.
struct ConfiguredRemote {
  std::string name;
  std::optional<std::string> url;
};

// The remotes in the order "git remote" lists them: every name that has a remote.<name>.*
// setting, sorted by name.
std::vector<ConfiguredRemote> remotesFromListing(const std::vector<ConfigOrigin>& entries);

}  // namespace qel::git
