// Reading the remote settings of one git configuration file by hand, for files written so
// plainly that the reading cannot differ from git's own.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "git/runner.hpp"

namespace qel::git {

// Whether a text (in lower case) may include another file or rewrite URLs: then the
// settings git ends up with are not all written in it.
bool mayIncludeOrRewrite(std::string_view lowerText);

// The remote.<name>.<variable> settings of one file, in file order, keyed as git's listing
// shows them (section and variable names in lower case, the name as written; the old
// [remote.name] form in lower case throughout). Nothing when any part of the file is not
// plain to read: an include or URL rewrite, a line git would refuse or might read otherwise,
// or a remote's url whose value needs git's parser (quotes, escapes, a continued line, inner
// white space) or is missing.
std::optional<std::vector<ConfigOrigin>> plainRemoteSettings(std::string_view text);

}  // namespace qel::git
