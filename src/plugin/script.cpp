#include <fmt/format.h>

#include "git/runner.hpp"
#include "log/display.hpp"
#include "log/log.hpp"
#include "plugin/plugin.hpp"

namespace qel::plugin {
namespace {

// The only hooks a script plugin can have, in the order they are looked for.
const std::vector<HookMethod>& scriptHooks() {
  static const std::vector<HookMethod> hooks = {HookMethod(HookPreCommit), HookMethod(HookPrePush),
                                                HookMethod(HookInit)};
  return hooks;
}

}  // namespace

bool existExecutableHook(const HookMethod& hook, const std::string& folder) {
  auto mode = platform::fileMode(platform::joinPath(folder, hook));
  return mode && (*mode & 0111) != 0;
}

void ScriptPlugin::init() {
  methods_.clear();
  for (const auto& hook : scriptHooks()) {
    if (!existExecutableHook(hook, basePath_)) continue;
    log::debugf("find hook file path: {}", platform::joinPath(basePath_, hook));
    methods_.push_back(hook);
  }
  loadConfig();
  log::debugf("plugin {} has methods: {}", Name(), log::formatList(methods_));
}

std::shared_ptr<ScriptPlugin> NewScriptPlugin(const std::string& folder, const command::Streams& streams) {
  auto plugin = std::make_shared<ScriptPlugin>(folder, streams);
  plugin->init();
  return plugin;
}

base::Status ScriptPlugin::Exec(const HookMethod& method, const std::vector<std::string>& envs) const {
  return runHook(platform::joinPath(basePath_, method), {}, method, envs);
}

base::Status ScriptPlugin::Update(const git::Runner& runner) {
  log::infof("update plugin {}", log::quoteControls(Name()));
  // Only a plugin folder that is a clone of its own is refreshed: in a hand-made folder git
  // would look upward and reset whatever repository holds it (a home folder under git).
  if (!platform::exists(platform::joinPath(basePath_, ".git"))) {
    log::debugf("plugin {} is not a git clone, not updated", Name());
    return base::ok();
  }
  auto git = [&](const char* sub, std::vector<std::string> args) {
    command::Command cmd = runner.base().Clone();
    cmd.WithCommand(runner.BinaryPath).WithDir(basePath_).WithSubName(sub).WithArg(args);
    return cmd.Run();
  };
  // A failed reset shows in git's own output; the pull below decides.
  (void)git("reset", {"--hard"});
  TRY(git("pull", {}));
  init();
  return base::ok();
}

}  // namespace qel::plugin
