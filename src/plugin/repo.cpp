/*
 * Keeps a repository's list of enabled plugins as a text file in git's meta folder. Enable and
 * Disable follow one path: check that git sees a repository, load the file into a map, change the
 * map, save it whole. Enable also runs init hooks between loading and saving.
 */
#include "plugin/repo.hpp"

#include <optional>

#include "git/runner.hpp"
#include "plugin/install.hpp"
#include "plugin/site.hpp"

namespace qel::plugin {
namespace {

base::Status requireWorkTree(const git::Runner& runner) {
  if (!runner.IsGitRepo()) return base::fail("working outside git repository");
  return base::ok();
}

}  // namespace

std::vector<std::string> parseEnabledList(std::string_view text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line[0] != '#') names.emplace_back(line);
    // Without a final line feed, end is the text size and start goes one past it, which ends the
    // loop: "a\n\n#b\nc" yields a and c.
    start = end + 1;
  }
  return names;
}

std::vector<std::string> RepoPluginManager::List() const {
  std::vector<std::string> names;
  names.reserve(plugins_.size());
  for (const auto& [name, enabled] : plugins_) names.push_back(name);
  return names;
}

base::Status RepoPluginManager::Save() const {
  std::string content;
  for (const auto& name : List()) content += name + "\n";
  return platform::writeFileAtomic(path_, content, 0644);
}

base::Result<RepoPluginManager> NewRepoPluginManager(const git::Runner& runner) {
  TRY_ASSIGN(std::string meta, runner.GetMetaDir());
  RepoPluginManager repo(platform::joinPath(meta, kRepoPluginsFile));
  if (!platform::exists(repo.path())) return repo;
  auto text = platform::readFile(repo.path());
  if (!text) return repo;
  for (const auto& name : parseEnabledList(*text)) repo.Enable(name);
  return repo;
}

base::Status Enable(const std::vector<std::string>& names, const Manager& manager, const git::Runner& runner) {
  TRY(requireWorkTree(runner));
  // Every name is checked before the first hook runs, so a bad one late in the list means no hook
  // has run.
  for (const auto& name : names) TRY(CheckName(name));
  TRY_ASSIGN(RepoPluginManager repo, NewRepoPluginManager(runner));
  // Looked up at the first init hook and then reused; when no named plugin has one, it is not
  // asked for.
  std::optional<HookSite> site;
  for (const auto& name : names) {
    repo.Enable(name);
    auto plugin = manager.Get(name);
    // A name that is not installed is still enabled, just without a hook.
    if (!plugin || !plugin->ExistMethod(HookMethod(HookInit))) continue;
    if (!site) {
      TRY_ASSIGN(HookSite found, HookSiteOf(runner));
      site = std::move(found);
    }
    TRY(plugin->Exec(HookMethod(HookInit), {}, *site));
  }
  return repo.Save();
}

base::Status Disable(const std::vector<std::string>& names, const git::Runner& runner) {
  TRY(requireWorkTree(runner));
  TRY_ASSIGN(RepoPluginManager repo, NewRepoPluginManager(runner));
  for (const auto& name : names) repo.Disable(name);
  return repo.Save();
}

}  // namespace qel::plugin
