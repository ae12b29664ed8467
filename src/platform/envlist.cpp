// Environment lists handed to children, shared by every system.
#include <string_view>
#include <unordered_set>

#include "platform/platform.hpp"

namespace qel::platform {
namespace {

// The name of a NAME=value entry. On Windows a name may itself begin with "=" ("=C:").
std::string_view entryName(std::string_view entry) {
  size_t eq = entry.find('=', 1);
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// The key two entries of one name share: the name itself, except on Windows, where names
// are the same whatever their letter case.
#ifdef _WIN32
using NameKey = std::string;
NameKey nameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}
#else
using NameKey = std::string_view;
NameKey nameKey(std::string_view name) { return name; }
#endif

}  // namespace

std::vector<std::string> dedupeEnvironment(const std::vector<std::string>& env) {
  // Walk from the end so that the last entry of each name is the one kept, then copy the kept
  // entries once, in their order: every child started pays for this list.
  std::vector<bool> keep(env.size());
  std::unordered_set<NameKey> seen;
  seen.reserve(env.size());
  for (size_t i = env.size(); i-- > 0;) keep[i] = seen.insert(nameKey(entryName(env[i]))).second;
  std::vector<std::string> kept;
  kept.reserve(env.size());
  for (size_t i = 0; i < env.size(); ++i) {
    if (keep[i]) kept.push_back(env[i]);
  }
  return kept;
}

}  // namespace qel::platform
