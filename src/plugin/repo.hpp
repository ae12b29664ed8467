// The plugins a repository has enabled, kept in QEL_PLUGINS in its common git folder (so
// every linked worktree uses them), and enabling and disabling them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "plugin/manager.hpp"

namespace qel::git {
class Runner;
}

namespace qel::plugin {

inline constexpr std::string_view kRepoPluginsFile = "QEL_PLUGINS";

class RepoPluginManager {
 public:
  explicit RepoPluginManager(std::string path) : path_(std::move(path)) {}

  // The enabled names in ascending byte order.
  std::vector<std::string> List() const;
  bool IsEnabled(const std::string& name) const { return plugins_.count(name) != 0; }
  void Enable(const std::string& name) { plugins_[name] = true; }
  void Disable(const std::string& name) { plugins_.erase(name); }
  // Writes one name per line, sorted; replaced atomically, so a failed write leaves the
  // previous list whole.
  base::Status Save() const;

  const std::string& path() const { return path_; }

 private:
  std::map<std::string, bool> plugins_;
  std::string path_;
};

// The names of the list file's text, in file order: every non-empty line not starting
// with "#", verbatim.
std::vector<std::string> parseEnabledList(std::string_view text);

// Reads the repository's list; a missing or unreadable file is an empty list. Fails only
// when git cannot name the meta folder.
base::Result<RepoPluginManager> NewRepoPluginManager(const git::Runner& runner);

// Adds the names to the repository's list, running each one's "init" hook; a failing
// hook stops everything before the list is saved. The caller has checked the names.
base::Status Enable(const std::vector<std::string>& names, const Manager& manager, const git::Runner& runner);
// Removes the names; names not in the list are ignored.
base::Status Disable(const std::vector<std::string>& names, const git::Runner& runner);

}  // namespace qel::plugin
