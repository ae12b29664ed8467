// The paths of a --pathspec-from-file, read as git reads them: the file found where git
// finds it, its elements split and unquoted by git's rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "git/runner.hpp"

namespace qel::git {

// One element per line (a line ends at LF or CR LF; a last line without one counts); a
// line that begins with a double quote is C-quoted, as git quotes paths. With
// nulSeparated, elements end at NUL and are taken literally. A badly quoted line is an
// error, as it is for git.
base::Result<std::vector<std::string>> splitPathspecFile(std::string_view content, bool nulSeparated);

// Reads the file as typed on the command line: a relative name is taken from the folder git
// runs in (after the runner's leading -C), as git takes it. Only a regular file is read:
// a pipe read here would leave nothing for git. Standard input ("-") is the caller's to
// refuse.
base::Result<std::vector<std::string>> readPathspecFile(const Runner& runner, const std::string& file,
                                                         bool nulSeparated);

}  // namespace qel::git
