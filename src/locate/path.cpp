/*
 * Joins fixed sub-folders to the home folder, looked up anew on each call, and leaves reading and
 * changing the search path to the platform layer.
 */
#include "locate/path.hpp"

#include "platform/platform.hpp"

namespace qel::locate {
namespace {

// A missing home folder gives no error here, so a caller that needs an absolute path checks
// platform::homeDir first, as homeBinFolder does.
std::string underHome(std::string_view relative) {
  return platform::joinPath(platform::homeDir().value_or(std::string()), relative);
}

}  // namespace

std::string HomeBinPath() { return underHome("bin"); }

std::string PluginRoot() { return underHome(".qel/plugins"); }

std::string CacheRoot() { return underHome(".qel/cache"); }

std::vector<std::string> BinPathList() { return platform::searchPathList(); }

base::Result<platform::SearchPathChange> InsertHomeBinPath() { return platform::insertHomeBinPath(HomeBinPath()); }

}  // namespace qel::locate
