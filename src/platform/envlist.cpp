// Environment lists handed to children, shared by every system.
#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/internal.hpp"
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

std::vector<const std::string*> detail::keptEnvironmentEntries(const std::vector<std::string>& env) {
  // Names sorted beside their places, the last place of a name first, so that each name's
  // kept entry heads its run: one allocation for the list, where a set of names made one
  // for every entry, and every child started pays for this list.
  std::vector<std::pair<NameKey, size_t>> names;
  names.reserve(env.size());
  for (size_t i = 0; i < env.size(); ++i) names.emplace_back(nameKey(entryName(env[i])), i);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  std::vector<bool> keep(env.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (i == 0 || names[i].first != names[i - 1].first) keep[names[i].second] = true;
  }
  std::vector<const std::string*> kept;
  kept.reserve(env.size());
  for (size_t i = 0; i < env.size(); ++i) {
    if (keep[i]) kept.push_back(&env[i]);
  }
  return kept;
}

std::vector<std::string> dedupeEnvironment(const std::vector<std::string>& env) {
  std::vector<std::string> kept;
  kept.reserve(env.size());
  for (const std::string* entry : detail::keptEnvironmentEntries(env)) kept.push_back(*entry);
  return kept;
}

}  // namespace qel::platform
