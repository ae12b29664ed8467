// Environment lists handed to children, shared by every system.
#include <unordered_set>

#include "platform/platform.hpp"

namespace qel::platform {
namespace {

// The name of a NAME=value entry. On Windows a name may itself begin with "=" ("=C:").
std::string_view entryName(std::string_view entry) {
  size_t eq = entry.find('=', 1);
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

std::string nameKey(std::string_view name) {
  std::string key(name);
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
#endif
  return key;
}

}  // namespace

std::vector<std::string> dedupeEnvironment(const std::vector<std::string>& env) {
  // Walk from the end so that the last entry of each name is the one kept.
  std::unordered_set<std::string> seen;
  std::vector<std::string> kept;
  for (auto it = env.rbegin(); it != env.rend(); ++it) {
    if (seen.insert(nameKey(entryName(*it))).second) kept.push_back(*it);
  }
  return {kept.rbegin(), kept.rend()};
}

}  // namespace qel::platform
