/*
 * Turns git's NUL-separated listing into entries, then gathers the remotes from those entries.
 * Listing order must be kept between the two steps, because a later url replaces an earlier one.
 */
#include "git/config_listing.hpp"

#include <algorithm>

namespace qel::git {

std::vector<ConfigOrigin> parseConfigListingZ(const std::string& listing) {
  std::vector<ConfigOrigin> entries;
  size_t pos = 0;
  auto field = [&](std::string& out) {
    size_t nul = listing.find('\0', pos);
    if (nul == std::string::npos) return false;
    out = listing.substr(pos, nul - pos);
    pos = nul + 1;
    return true;
  };
  while (pos < listing.size()) {
    ConfigOrigin entry;
    std::string keyValue;
    // An entry cut off before its third NUL is dropped, and the entries before it are kept.
    if (!field(entry.Scope) || !field(entry.Source) || !field(keyValue)) break;
    if (entry.Source.rfind("file:", 0) == 0) entry.Source.erase(0, 5);
    // Only the first line feed divides key from value; without one, Value keeps its default.
    size_t lf = keyValue.find('\n');
    entry.Key = keyValue.substr(0, lf);
    if (lf != std::string::npos) entry.Value = keyValue.substr(lf + 1);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<ConfiguredRemote> remotesFromListing(const std::vector<ConfigOrigin>& entries) {
  std::vector<ConfiguredRemote> remotes;
  for (const auto& entry : entries) {
    if (entry.Key.rfind("remote.", 0) != 0) continue;
    // The last dot ends the name, so names may hold dots: remote.a.b.url has its last dot at 10
    // and names a.b.
    size_t dot = entry.Key.rfind('.');
    if (dot <= 7) continue;  // "remote.<variable>" names no remote
    std::string name = entry.Key.substr(7, dot - 7);
    std::string variable = entry.Key.substr(dot + 1);
    auto it = std::find_if(remotes.begin(), remotes.end(), [&](const auto& r) { return r.name == name; });
    if (it == remotes.end()) {
      remotes.push_back({name, std::nullopt});
      it = remotes.end() - 1;
    }
    // git reads a multi-valued url as its last value, and an empty one as unset.
    if (variable == "url") it->url = entry.Value.empty() ? std::nullopt : std::optional<std::string>(entry.Value);
  }
  std::sort(remotes.begin(), remotes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return remotes;
}

}  // namespace qel::git
