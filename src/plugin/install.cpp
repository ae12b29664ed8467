// Installing a plugin: the check of its name and the clone of its repository into the
// plugin root.
#include "plugin/install.hpp"

#include "git/runner.hpp"
#include "locate/path.hpp"
#include "log/display.hpp"
#include "platform/platform.hpp"
#include "repository/remote.hpp"

namespace qel::plugin {

bool isGitUrl(const std::string& uri) {
  constexpr std::string_view suffix = ".git";
  return uri.size() >= suffix.size() && uri.compare(uri.size() - suffix.size(), suffix.size(), suffix) == 0;
}

base::Status CheckName(const std::string& name) {
  const bool pathLike = name.find_first_of(platform::kPathMarks) != std::string::npos;
  if (log::hasControlCharacters(name)) return base::fail("invalid plugin name " + log::quoteControls(name));
  if (name.empty() || name == "." || name == ".." || pathLike) {
    return base::fail("invalid plugin name \"" + name + "\"");
  }
  return base::ok();
}

base::Status Add(const git::Runner& runner, const std::string& uri, const std::string& name) {
  if (!isGitUrl(uri)) return base::fail("unsupported plugin uri");
  TRY_ASSIGN(git::Url url, git::ParseUrl(uri));
  const std::string& pluginName = name.empty() ? url.Name : name;
  TRY(CheckName(pluginName));
  TRY_ASSIGN(auto remote, repository::ParseRemote(url, runner));
  std::string dest = platform::joinPath(locate::PluginRoot(), pluginName);
  if (platform::exists(dest) || platform::isSymlink(dest)) return base::fail("plugin already installed");
  return installGitPlugin(runner, url, *remote, dest);
}

base::Status installGitPlugin(const git::Runner& runner, const git::Url& url, repository::UrlRemoter& remote,
                              const std::string& dest) {
  // The clone is a repository of its own: git must not take GIT_DIR or GIT_WORK_TREE of
  // the user's shell for where to put it. The current folder stays, for a relative URL.
  const git::Runner clean = runner.ForOtherRepository(platform::currentDir());
  // "--": a URL that begins with a dash is still the repository, never an option of git's.
  if (remote.InScope()) return clean.RunWithQel("clone", remote.Protocol(), {"--", url.Raw, dest});
  return clean.Run("clone", {"--", url.Raw, dest});
}

}  // namespace qel::plugin
