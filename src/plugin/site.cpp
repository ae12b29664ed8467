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

}  // namespace

base::Result<HookSite> HookSiteOf(const git::Runner& runner) {
  std::string gitDir;
  std::string top;
  git::OutputResult found = runner.Output("rev-parse", {"--absolute-git-dir", "--show-toplevel"});
  if (found && found.text.find('\n') != std::string::npos) {
    gitDir = found.text.substr(0, found.text.find('\n'));
    top = found.text.substr(found.text.find('\n') + 1);
  } else {
    // No work tree (a bare repository): git runs its hooks in the git folder.
    git::OutputResult bare = runner.Output("rev-parse", {"--absolute-git-dir"});
    if (!bare) return base::fail(bare.error());
    gitDir = bare.text;
  }
  HookSite site;
  site.folder = top.empty() ? gitDir : top;
  if (namedByTheUser(runner)) {
    site.env.push_back("GIT_DIR=" + gitDir);
    if (!top.empty()) site.env.push_back("GIT_WORK_TREE=" + top);
  }
  return site;
}

}  // namespace qel::plugin
