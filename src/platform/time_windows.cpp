// The local time zone's view of a moment, on Windows.
#include <ctime>

#include "platform/platform.hpp"

namespace qel::platform {

std::optional<std::tm> localTime(std::time_t moment) {
  std::tm local{};
  if (::localtime_s(&local, &moment) != 0) return std::nullopt;
  return local;
}

}  // namespace qel::platform
