#include "plugin/install.hpp"

#include "git/runner.hpp"
#include "helper/path.hpp"
#include "platform/platform.hpp"
#include "repository/remote.hpp"

namespace qel::plugin {

bool isGitUrl(const std::string& uri) {
  constexpr std::string_view suffix = ".git";
  return uri.size() >= suffix.size() && uri.compare(uri.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {

// A plugin is one folder directly under the plugin root: a name that is a path, or that
// names the root or its parent, would clone somewhere else.
base::Status checkPluginName(const std::string& name) {
  bool pathLike = name.find('/') != std::string::npos;
#ifdef _WIN32
  pathLike = pathLike || name.find_first_of("\\:") != std::string::npos;
#endif
  if (name.empty() || name == "." || name == ".." || pathLike) {
    return base::fail("invalid plugin name \"" + name + "\"");
  }
  return base::ok();
}

}  // namespace

base::Status Add(const git::Runner& runner, const std::string& uri, const std::string& name) {
  if (!isGitUrl(uri)) return base::fail("unsupported plugin uri");
  TRY_ASSIGN(git::Url url, git::ParseUrl(uri));
  const std::string& pluginName = name.empty() ? url.Name : name;
  TRY(checkPluginName(pluginName));
  TRY_ASSIGN(auto remote, repository::ParseRemote(url, runner));
  std::string dest = platform::joinPath(helper::PluginRoot(), pluginName);
  if (platform::exists(dest) || platform::isSymlink(dest)) return base::fail("plugin already installed");
  return installGitPlugin(runner, url, *remote, dest);
}

base::Status installGitPlugin(const git::Runner& runner, const git::Url& url, repository::UrlRemoter& remote,
                              const std::string& dest) {
  if (remote.InScope()) return runner.RunWithQel("clone", remote.Protocol(), {url.Raw, dest});
  return runner.Run("clone", {url.Raw, dest});
}

}  // namespace qel::plugin
