#include "plugin/site.hpp"

#include <algorithm>

#include "git/runner.hpp"
#include "platform/platform.hpp"

namespace qel::plugin {
namespace {

// Leading options (-C, --git-dir, --work-tree...) or variables that name the repository:
// the hook's own git then needs to be told which one it is. Any leading option counts; the
// entries given are then only the repository git found, in absolute form.
bool namedByTheUser(const git::Runner& runner) {
  const process::Command& base = runner.base();
  if (!base.flags().empty()) return true;
  const std::vector<std::string> env = base.envs() ? *base.envs() : platform::environment();
  return std::any_of(env.begin(), env.end(), [](const std::string& entry) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    return platform::envNamesEqual(name, "GIT_DIR") || platform::envNamesEqual(name, "GIT_WORK_TREE");
  });
}

// Where the user started the command: the tool's current folder, moved by every -C before
// the sub-command as git moves (an empty -C stays put); empty when no -C moved it, so that
// the hook inherits the tool's own folder as it is.
std::string startedIn(const process::Command& base) {
  const std::vector<std::string>& flags = base.flags();
  std::string folder = base.workdir();
  bool moved = false;
  // git's options before the sub-command that take the next word as their value.
  static constexpr std::string_view withValue[] = {"-C",          "-c",          "--config-env", "--git-dir",
                                                   "--work-tree", "--namespace", "--super-prefix", "--shallow-file"};
  for (size_t i = 0; i + 1 < flags.size(); ++i) {
    if (std::find(std::begin(withValue), std::end(withValue), flags[i]) == std::end(withValue)) continue;
    if (flags[i++] != "-C") continue;
    const std::string& to = flags[i];
    if (to.empty()) continue;
    if (!moved && folder.empty()) folder = platform::currentDir();
    folder = platform::isAbsolutePath(to) ? to : platform::joinPath(folder, to);
    moved = true;
  }
  return moved ? folder : base.workdir();
}

}  // namespace

std::string StartedIn(const git::Runner& runner) {
  const std::string folder = startedIn(runner.base());
  if (folder.empty()) return platform::currentDir();
  return platform::isAbsolutePath(folder) ? folder : platform::joinPath(platform::currentDir(), folder);
}

base::Result<HookSite> HookSiteOf(const git::Runner& runner) {
  HookSite site;
  site.folder = startedIn(runner.base());
  if (!namedByTheUser(runner)) return site;
  // The hook's own git must find the repository the user named from the hook's folder.
  git::OutputResult found = runner.Output("rev-parse", {"--absolute-git-dir", "--show-toplevel"});
  if (found && found.text.find('\n') != std::string::npos) {
    site.env.push_back("GIT_DIR=" + found.text.substr(0, found.text.find('\n')));
    site.env.push_back("GIT_WORK_TREE=" + found.text.substr(found.text.find('\n') + 1));
    return site;
  }
  // No work tree (a bare repository): only the git folder.
  git::OutputResult bare = runner.Output("rev-parse", {"--absolute-git-dir"});
  if (!bare) return base::fail(bare.error());
  site.env.push_back("GIT_DIR=" + bare.text);
  return site;
}

}  // namespace qel::plugin
