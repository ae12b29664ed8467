// The two kinds of installed plugin: a script plugin (executable hook files named after
// the hooks) and a binary plugin (one executable named after the folder that lists and
// runs its hooks).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/command.hpp"
#include "plugin/types.hpp"

namespace qel::plugin {

// The largest settings declaration read: far beyond any list of settings.
inline constexpr size_t kMaxDeclarationSize = size_t{64} << 10;

// What both kinds share: the folder, the declaration and the hooks found, and the streams
// a hook talks to.
class Plugin : public Interface {
 public:
  bool ExistMethod(const HookMethod& method) const override;
  const std::vector<HookMethod>& Methods() const override { return methods_; }
  std::string Name() const override;
  std::map<std::string, Setting> Settings() const override;
  base::Status Validate(const config::Plugin* entry) const override;

  const std::string& basePath() const { return basePath_; }
  const std::optional<Config>& config() const { return config_; }

  // Reads plugin.json, else plugin.yaml; no declaration when the one chosen cannot be read
  // or is not a regular file of at most kMaxDeclarationSize bytes (with one warning).
  void loadConfig();

 protected:
  Plugin(std::string basePath, platform::Streams streams)
      : basePath_(std::move(basePath)), streams_(std::move(streams)) {}

  // Runs a hook program with the tool's environment plus envs and the site's entries, both
  // of its output streams framed onto the tool's standard error, in the site's folder.
  base::Status runHook(const std::string& program, const std::vector<std::string>& args, const HookMethod& method,
                       const std::vector<std::string>& envs, const HookSite& site) const;

  std::string basePath_;
  std::optional<Config> config_;
  std::vector<HookMethod> methods_;
  platform::Streams streams_;
  bool declarationRefused_ = false;
};

class ScriptPlugin final : public Plugin {
 public:
  ScriptPlugin(std::string basePath, platform::Streams streams) : Plugin(std::move(basePath), std::move(streams)) {}

  base::Status Exec(const HookMethod& method, const std::vector<std::string>& envs,
                    const HookSite& site) const override;
  // git reset --hard (outcome ignored), then git pull, in the plugin folder; then the
  // hooks and the declaration are read again.
  base::Status Update(const git::Runner& runner) override;
  base::Status Refresh(const git::Runner& runner, bool quiet) override;

  // Finds the executable hook files and reads the declaration.
  void init();

 private:
  // Writes the refresh's line; false when the folder is no clone of its own to refresh.
  bool startRefresh() const;
};

class BinaryPlugin final : public Plugin {
 public:
  BinaryPlugin(std::string basePath, platform::Streams streams);

  base::Status Exec(const HookMethod& method, const std::vector<std::string>& envs,
                    const HookSite& site) const override;
  // Nothing to refresh.
  base::Status Update(const git::Runner& runner) override;
  base::Status Refresh(const git::Runner& runner, bool) override { return Update(runner); }

  const std::string& binaryPath() const { return binaryPath_; }
  // Asks the executable for its hooks ("list-method"); none when it fails.
  void listMethods();

 private:
  std::string binaryPath_;
};

std::shared_ptr<ScriptPlugin> NewScriptPlugin(const std::string& folder,
                                              const platform::Streams& streams = platform::Streams::standard());
std::shared_ptr<BinaryPlugin> NewBinaryPlugin(const std::string& folder,
                                              const platform::Streams& streams = platform::Streams::standard());

// The hook names a binary plugin's "list-method" printed: every non-empty piece between
// line feeds, verbatim (a carriage return stays in the name).
std::vector<HookMethod> parseMethodListing(std::string_view listing);

// How long a refresh before a hook may wait for the plugin's source: 10 seconds, or as
// many (decimal) seconds as QEL_PLUGIN_REFRESH_DEADLINE names.
std::chrono::milliseconds RefreshDeadline();

// True when folder/hook exists and carries any execute bit; an entry that cannot be
// examined counts as absent.
bool existExecutableHook(const HookMethod& hook, const std::string& folder);

}  // namespace qel::plugin
