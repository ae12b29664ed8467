// The tool's well-known folders under the user's home, the search for the real git behind
// the tool's own git, and putting the user's bin folder on the search path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/platform.hpp"

namespace qel::locate {

// The home folder joined with "bin": where the tool's executables are installed. With no
// home folder known the paths are relative to the current folder. Nothing is checked.
std::string HomeBinPath();
// The home folder joined with ".qel/plugins": one sub-folder per installed plugin.
std::string PluginRoot();
// The home folder joined with ".qel/cache": small cache files such as the version cache.
std::string CacheRoot();

// The search-path entries in order, empty ones kept.
std::vector<std::string> BinPathList();

// The full path of the real git on the search path, or empty when there is none.
// Passed over: empty and relative entries, the running executable's folder and the user's
// bin folder (when there is a home folder), under any spelling that names the same folder.
// A candidate counts only when it is an executable regular file (a folder or a plain file
// named git is not a program, and running it would only fail later) and is not the running
// executable under any name, so the tool never ends up calling itself.
// self is the running executable's path as the start found it; without it the system is
// asked again.
std::string FindGitPath();
std::string FindGitPath(const std::string& self);
// The same search, passing over every candidate that accept refuses as well.
std::string FindGitPathWhere(const std::string& self, const std::function<bool(const std::string&)>& accept);

// Puts HomeBinPath first on the search path of processes started later; says where and
// when it takes effect.
base::Result<platform::SearchPathChange> InsertHomeBinPath();

}  // namespace qel::locate
