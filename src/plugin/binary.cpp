/*
 * Runs a plugin whose code is one executable, named after its folder and lying inside it.
 * NewBinaryPlugin first asks that binary for its methods, then loads the configuration; Exec later
 * runs the same binary with the method's name as its argument. Update has nothing to do and
 * reports success.
 */
#include "log/log.hpp"
#include "plugin/plugin.hpp"

namespace qel::plugin {

std::vector<HookMethod> parseMethodListing(std::string_view listing) {
  std::vector<HookMethod> names;
  size_t start = 0;
  // Empty lines are skipped and a last line without a line break still counts: "a\n\nb" gives a
  // and b.
  while (start <= listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    if (end > start) names.emplace_back(listing.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

BinaryPlugin::BinaryPlugin(std::string basePath, platform::Streams streams)
    : Plugin(std::move(basePath), std::move(streams)) {
  binaryPath_ = platform::joinPath(basePath_, platform::baseName(basePath_));
}

void BinaryPlugin::listMethods() {
  // Cleared first, so a failed run leaves no methods instead of stale ones.
  methods_.clear();
  auto recorded = process::NewRecordCommand(streams_.in);
  recorded.command.WithCommand(binaryPath_).WithArg("list-method");
  if (recorded.command.Run()) methods_ = parseMethodListing(recorded.record->Stdout());
}

std::shared_ptr<BinaryPlugin> NewBinaryPlugin(const std::string& folder, const platform::Streams& streams) {
  auto plugin = std::make_shared<BinaryPlugin>(folder, streams);
  plugin->listMethods();
  log::debugf("plugin {} has methods: {}", plugin->Name(), log::formatList(plugin->Methods()));
  plugin->loadConfig();
  return plugin;
}

base::Status BinaryPlugin::Exec(const HookMethod& method, const std::vector<std::string>& envs,
                                  const HookSite& site) const {
  return runHook(binaryPath_, {method}, method, envs, site);
}

base::Status BinaryPlugin::Update(const git::Runner&) { return base::ok(); }

}  // namespace qel::plugin
