/*
 * Works out the remotes from the text of the configuration files alone and gives up at the first
 * step that leaves doubt. Both overloads end in the one taking ConfigTexts: it checks the layout,
 * then the files outside the ordered list, then joins the settings of the ordered files into one
 * listing for remotesFromListing. An empty optional means "not proven", while an empty list means
 * "no remote settings"; mixing the two up would turn doubt into an answer.
 */
#include "git/provable_remotes.hpp"

#include <algorithm>

#include "git/config_locations.hpp"
#include "git/plain_remote_settings.hpp"

namespace qel::git {
namespace {

// The remote settings of one file; none when it does not exist, as for git.
std::optional<std::vector<ConfigOrigin>> remoteSettingsOf(ConfigTexts& files, const std::string& path) {
  const ConfigFileText& file = files.file(path);
  if (!file.exists) return std::vector<ConfigOrigin>{};
  // The file is there but its text could not be had, so unlike a missing file it proves nothing.
  if (!file.text) return std::nullopt;
  return plainRemoteSettings(*file.text);
}

bool contains(const std::vector<std::string>& files, const std::string& file) {
  return std::find(files.begin(), files.end(), file) != files.end();
}

}  // namespace

std::optional<std::vector<ConfiguredRemote>> provableRemotes(const std::string& gitPath) {
  std::optional<ConfigTexts> files = ConfigTexts::of(gitPath);
  if (!files) return std::nullopt;
  return provableRemotes(*files);
}

std::optional<std::vector<ConfiguredRemote>> provableRemotes(ConfigTexts& files) {
  const PlainLayout& layout = files.layout();
  if (!layout.gitDir.empty() && !searchReaches(layout.gitDir)) return std::nullopt;
  const std::optional<std::vector<std::string>> ordered = orderedConfigFiles(layout.gitDir, layout.home);
  if (!ordered) return std::nullopt;
  // A file git may or may not read changes nothing only when it sets no remote.
  for (const std::string& file : configFiles(layout.gitDir, layout.home, files.gitPath())) {
    if (contains(*ordered, file)) continue;
    const std::optional<std::vector<ConfigOrigin>> settings = remoteSettingsOf(files, file);
    // Doubt about such a file counts the same as a remote set in it: either one ends the proof.
    if (!settings || !settings->empty()) return std::nullopt;
  }
  std::vector<ConfigOrigin> listing;
  for (const std::string& file : *ordered) {
    std::optional<std::vector<ConfigOrigin>> settings = remoteSettingsOf(files, file);
    if (!settings) return std::nullopt;
    // Appended in the order of the ordered list, so the joined listing keeps both the file order
    // and the order of lines within each file.
    listing.insert(listing.end(), settings->begin(), settings->end());
  }
  return remotesFromListing(listing);
}

}  // namespace qel::git
