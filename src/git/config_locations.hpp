// Where git looks for the repository and for its settings, worked out without starting git,
// for the decisions a plain pass-through makes from the files alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qel::git {

// A configuration file larger than this is left to git: reading it would cost more than
// the git process it saves.
inline constexpr size_t kMaxConfigFile = size_t{256} << 10;

// Where git looks when the layout is plain: the repository is found by the plain rule (an
// ordinary ".git" folder in the current folder or above it; "" outside any repository),
// nothing in the environment adds settings or moves the repository, and the home folder is
// known. Nothing on Windows, where git also reads files beside its installation.
struct PlainLayout {
  std::string gitDir;
  std::string home;
};
std::optional<PlainLayout> plainLayout(const std::string& gitPath);

// Whether git's upward search from the current folder gets as far as gitDir's folder: no
// ceiling (GIT_CEILING_DIRECTORIES) and no file-system boundary lies on the way.
bool searchReaches(const std::string& gitDir);

// Every file git may read for its settings; a file git skips is listed too, so that a
// check over all of them is only more careful.
std::vector<std::string> configFiles(const std::string& gitDir, const std::string& home, const std::string& gitPath);

// The files git certainly reads, in git's order (a later one overrides an earlier one): the
// user's global files, then the repository's own. Nothing when which ones git reads is in
// doubt. The system files are not among them: which one git reads depends on how it was
// built.
std::optional<std::vector<std::string>> orderedConfigFiles(const std::string& gitDir, const std::string& home);

}  // namespace qel::git
