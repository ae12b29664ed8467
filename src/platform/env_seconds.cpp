// Durations that tests and impatient users set through the environment, read alike
// everywhere.
#include <cstdlib>

#include "platform/platform.hpp"

namespace qel::platform {

std::chrono::milliseconds secondsFromEnv(std::string_view name, std::chrono::milliseconds fallback) {
  std::optional<std::string> text = getEnv(name);
  if (!text || text->empty()) return fallback;
  char* end = nullptr;
  const double seconds = std::strtod(text->c_str(), &end);
  if (end == nullptr || *end != '\0' || !(seconds > 0) || seconds > 86400) return fallback;
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace qel::platform
