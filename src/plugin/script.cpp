// Script plugins: executable hook files named after the hooks, refreshed from the git
// repository the plugin folder is a clone of.
#include <fmt/format.h>

#include "git/runner.hpp"
#include "log/display.hpp"
#include "log/log.hpp"
#include "plugin/plugin.hpp"
#include "plugin/source.hpp"

namespace qel::plugin {
namespace {

// The only hooks a script plugin can have, in the order they are looked for.
const std::vector<HookMethod>& scriptHooks() {
  static const std::vector<HookMethod> hooks = {HookMethod(HookPreCommit), HookMethod(HookPrePush),
                                                HookMethod(HookInit)};
  return hooks;
}

}  // namespace

std::chrono::milliseconds RefreshDeadline() {
  return platform::secondsFromEnv("QEL_PLUGIN_REFRESH_DEADLINE", std::chrono::seconds(10));
}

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

std::shared_ptr<ScriptPlugin> NewScriptPlugin(const std::string& folder, const platform::Streams& streams) {
  auto plugin = std::make_shared<ScriptPlugin>(folder, streams);
  plugin->init();
  return plugin;
}

base::Status ScriptPlugin::Exec(const HookMethod& method, const std::vector<std::string>& envs,
                                  const HookSite& site) const {
  return runHook(platform::joinPath(basePath_, method), {}, method, envs, site);
}

bool ScriptPlugin::startRefresh() const {
  log::infof("update plugin {}", log::quoteControls(Name()));
  // Only a plugin folder that is a clone of its own is refreshed: in a hand-made folder git
  // would look upward and reset whatever repository holds it (a home folder under git).
  if (!platform::exists(platform::joinPath(basePath_, ".git"))) {
    log::debugf("plugin {} is not a git clone, not updated", Name());
    return false;
  }
  return true;
}

base::Status ScriptPlugin::Refresh(const git::Runner& runner, bool quiet) {
  if (!startRefresh()) return base::ok();
  const std::chrono::milliseconds limit = RefreshDeadline();
  // The plugin's own clone, never the repository the user's command named.
  const git::Runner plugins = runner.ForOtherRepository(basePath_);
  // Without a terminal to ask on and with a deadline, a source wanting a password fails
  // at once instead of waiting for an answer that cannot come.
  auto git = [&](std::vector<std::string> args, const std::shared_ptr<platform::BufferStream>& sink) -> base::Status {
    process::Command cmd = plugins.base().Clone();
    if (args.front() == "pull") {
      TRY_ASSIGN(cmd, SourceCommand(plugins, "pull"));
      args.erase(args.begin());
    }
    cmd.WithArg(args).WithEnv("GIT_TERMINAL_PROMPT=0");
    cmd.WithDeadline(limit).WithOpt(std::make_shared<process::OptionStdin>(nullptr),
                                    std::make_shared<process::OptionStdout>(sink),
                                    std::make_shared<process::OptionStderr>(sink));
    return cmd.Run();
  };
  auto head = [&]() -> std::string {
    auto sink = std::make_shared<platform::BufferStream>();
    return git({"rev-parse", "-q", "--verify", "HEAD"}, sink) ? sink->data() : std::string();
  };
  auto abandoned = [&](const base::Status& ran) {
    if (ran || !ran.error().is(platform::ErrDeadlinePassed)) return false;
    log::warnf("plugin {}: its source gave no answer within {:g} s; the refresh is abandoned and the plugin runs as "
               "installed",
               log::quoteControls(Name()), static_cast<double>(limit.count()) / 1000.0);
    init();
    return true;
  };

  const std::string before = head();
  auto output = std::make_shared<platform::BufferStream>();
  // A failed reset shows in git's own output; the pull below decides.
  if (abandoned(git({"reset", "--hard"}, output))) return base::ok();
  base::Status pulled = git({"pull"}, output);
  if (abandoned(pulled)) return base::ok();
  // An unchanged plugin says nothing: the hooks' own output is what the user reads.
  if (!quiet && (!pulled || head() != before)) streams_.err->write(output->data());
  TRY(pulled);
  init();
  return base::ok();
}

base::Status ScriptPlugin::Update(const git::Runner& runner) {
  if (!startRefresh()) return base::ok();
  // The plugin's own clone, never the repository the user's command named.
  const git::Runner plugins = runner.ForOtherRepository(basePath_);
  // A failed reset shows in git's own output; the pull below decides.
  (void)plugins.Run("reset", {"--hard"});
  TRY_ASSIGN(process::Command pull, SourceCommand(plugins, "pull"));
  TRY(pull.Run());
  init();
  return base::ok();
}

}  // namespace qel::plugin
