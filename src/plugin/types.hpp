// What the rest of the tool sees of an installed plugin: hook names, declared settings and
// the plugin interface.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"

namespace qel::git {
class Runner;
}

namespace qel::plugin {

// The name of a hook. The tool's flows call the three below; a binary plugin may list
// others, which are kept but never called.
using HookMethod = std::string;
inline constexpr std::string_view HookPreCommit = "pre-commit";
inline constexpr std::string_view HookPrePush = "pre-push";
inline constexpr std::string_view HookInit = "init";

// One declared setting: Key is also the environment variable a configured value reaches
// the hook under. Default is only ever shown, never passed on, and never satisfies
// Required.
struct Setting {
  std::string Key;
  std::string Default;
  bool Required = false;
  std::string Description;
};

// The settings declaration of plugin.json or plugin.yaml.
struct Config {
  std::vector<Setting> Settings;
};

// Where a hook runs: in the repository the user's command works in, as git runs its own
// hooks there whatever folder the command was started from (git -C dir commit).
struct HookSite {
  // Where the user started the command (moved by a leading -C); empty: the tool's current
  // folder.
  std::string folder;
  // NAME=value entries that name that repository for the hook's own git, over every other.
  std::vector<std::string> env;
};

class Interface {
 public:
  virtual ~Interface() = default;

  // Runs the hook at the site with the extra environment entries ("NAME=value") and waits
  // for it.
  virtual base::Status Exec(const HookMethod& method, const std::vector<std::string>& envs,
                            const HookSite& site) const = 0;
  // Exact, case-sensitive.
  virtual bool ExistMethod(const HookMethod& method) const = 0;
  // The hooks in discovery order.
  virtual const std::vector<HookMethod>& Methods() const = 0;
  // The plugin folder's name.
  virtual std::string Name() const = 0;
  // The declared settings by key, a later declaration of a key replacing an earlier one.
  virtual std::map<std::string, Setting> Settings() const = 0;
  // Refreshes the plugin from its source.
  virtual base::Status Update(const git::Runner& runner) = 0;
  // The refresh before a hook runs: git's output reaches the plugin's error stream only
  // when the refresh changed the plugin or failed, and never when quiet. A source that
  // gives no answer within the refresh deadline is given up with one warning, and the
  // plugin stays as installed (that is no failure).
  virtual base::Status Refresh(const git::Runner& runner, bool quiet) = 0;
  // The required-settings check against the configuration file's entry, which may be
  // absent (null).
  virtual base::Status Validate(const config::Plugin* entry) const = 0;
};

}  // namespace qel::plugin
