#include "plugin/plugin.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "log/display.hpp"
#include "log/log.hpp"
#include "plugin/declaration.hpp"
#include "plugin/hook_framing.hpp"

namespace qel::plugin {
namespace {

// A setting counts as given only with a non-empty value; a value written by hand that is
// not text (a number, a boolean) counts by its YAML text, and an empty value not at all.
bool hasValue(const config::Plugin* entry, const std::string& key) {
  if (entry == nullptr) return false;
  auto found = entry->Settings.find(key);
  return found != entry->Settings.end() && !found->second.str().empty();
}

}  // namespace

bool Plugin::ExistMethod(const HookMethod& method) const {
  return std::find(methods_.begin(), methods_.end(), method) != methods_.end();
}

std::string Plugin::Name() const { return platform::baseName(basePath_); }

std::map<std::string, Setting> Plugin::Settings() const {
  std::map<std::string, Setting> settings;
  if (!config_) return settings;
  for (const auto& setting : config_->Settings) settings[setting.Key] = setting;
  return settings;
}

base::Status Plugin::Validate(const config::Plugin* entry) const {
  if (!config_) return base::ok();
  std::vector<std::string> missing;
  for (const auto& setting : config_->Settings) {
    if (setting.Required && !hasValue(entry, setting.Key)) missing.push_back(setting.Key);
  }
  if (missing.empty()) return base::ok();
  return base::fail(fmt::format("plugin '{}' requires settings: {}", log::quoteControls(Name()), log::formatList(missing)));
}

void Plugin::loadConfig() {
  config_.reset();
  for (const auto& [file, decode] : {std::pair{"plugin.json", &decodeJsonConfig}, std::pair{"plugin.yaml", &decodeYamlConfig}}) {
    const std::string path = platform::joinPath(basePath_, file);
    // A link to nowhere is no declaration, as a missing file.
    if (!platform::exists(path)) continue;
    // A declaration is a few settings: a link to a device, a FIFO or a huge file would
    // stall or exhaust every command that discovers the plugins.
    auto text = platform::readRegularFile(path, kMaxDeclarationSize);
    if (!text) {
      // Once per plugin, though its hooks are looked for again after a refresh.
      if (!declarationRefused_) {
        log::warnf("plugin {}: its settings declaration is not used: {}", log::quoteControls(Name()),
                   log::quoteControls(text.error().message()));
      }
      declarationRefused_ = true;
      return;
    }
    config_ = decode(*text);
    return;
  }
}

base::Status Plugin::runHook(const std::string& program, const std::vector<std::string>& args,
                             const HookMethod& method, const std::vector<std::string>& envs,
                             const HookSite& site) const {
  auto writer = newHookFraming(Name(), method)->Wrap(streams_.err);
  process::Command cmd = process::NewStandardCommand(streams_);
  // The same writer for both streams: the platform then gives the hook one pipe, so its
  // output keeps the order in which it was written. The input is empty, as for git's own
  // hooks: the tool's input belongs to git (git commit -F - reads its message from it).
  cmd.WithCommand(program)
      .WithArg(args)
      .WithEnv(envs)
      .WithEnv(site.env)
      .WithDir(site.folder)
      .WithOpt(std::make_shared<process::OptionStdin>(nullptr), std::make_shared<process::OptionStdout>(writer),
               std::make_shared<process::OptionStderr>(writer));
  return cmd.Run();
}

}  // namespace qel::plugin
