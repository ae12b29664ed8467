/*
 * Scans the plugin root and turns each folder recognised as a plugin into an entry of a name-keyed
 * map, which the lookups then read. NewManager makes the root if needed, lists it in sorted order,
 * and lets detectPluginType choose between the binary and script constructors. The key is the
 * folder's name; folders that fit neither kind are left out.
 */
#include "plugin/manager.hpp"

#include <algorithm>

#include "git/runner.hpp"
#include "locate/path.hpp"
#include "log/display.hpp"
#include "log/log.hpp"
#include "plugin/plugin.hpp"

namespace qel::plugin {
namespace {

base::Result<std::vector<std::string>> sortedEntries(const std::string& folder) {
  TRY_ASSIGN(auto names, platform::listDir(folder));
  std::sort(names.begin(), names.end());
  return names;
}


}  // namespace

std::vector<std::string> Manager::List() const {
  std::vector<std::string> names;
  names.reserve(installed.size());
  for (const auto& [name, plugin] : installed) names.push_back(name);
  return names;
}

std::shared_ptr<Interface> Manager::Get(const std::string& name) const {
  auto found = installed.find(name);
  return found == installed.end() ? nullptr : found->second;
}

bool Manager::Exist(const std::string& name) const { return installed.count(name) != 0; }

base::Status ensurePluginRootExist(const std::string& root) { return platform::makeDirs(root, 0755); }

// The first deciding entry wins, so the sorting matters: folder "lint" with files "lint" and
// "pre-commit" is Binary, while "zed" with "pre-push" and "zed" is Script. A folder whose only
// file is "init" is None.
PluginType detectPluginType(const std::string& folder) {
  auto entries = sortedEntries(folder);
  // A plugin folder that cannot be listed is passed over, whereas a root that cannot be listed
  // makes NewManager fail.
  if (!entries) return PluginType::None;
  const std::string name = platform::baseName(folder);
  for (const auto& entry : *entries) {
    if (platform::isDirectory(platform::joinPath(folder, entry))) continue;
    if (entry == name) return PluginType::Binary;
    if (entry.starts_with("pre-")) return PluginType::Script;
  }
  return PluginType::None;
}

base::Result<Manager> NewManager(const platform::Streams& streams) {
  const std::string root = locate::PluginRoot();
  // Must come before the listing, so that a first run finds an empty root and not a missing one.
  TRY(ensurePluginRootExist(root));
  TRY_ASSIGN(auto entries, sortedEntries(root));
  Manager manager;
  for (const auto& entry : entries) {
    std::string folder = platform::joinPath(root, entry);
    if (!platform::isDirectory(folder)) continue;
    log::debugf("find plugin directory {}", log::quoteControls(entry));
    switch (detectPluginType(folder)) {
      case PluginType::Binary:
        log::debugf("find binary plugin {}", log::quoteControls(entry));
        manager.installed[entry] = NewBinaryPlugin(folder, streams);
        break;
      case PluginType::Script:
        log::debugf("find script plugin {}", log::quoteControls(entry));
        manager.installed[entry] = NewScriptPlugin(folder, streams);
        break;
      case PluginType::None:
        break;
    }
  }
  return manager;
}

platform::Streams RunnerStreams(const git::Runner& runner) {
  const auto& base = runner.base();
  return {base.stdinStream(), base.stdoutStream(), base.stderrStream()};
}

}  // namespace qel::plugin
