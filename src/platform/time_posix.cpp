// The local time zone's view of a moment, on POSIX systems.
#include <ctime>

#include "platform/platform.hpp"

namespace qel::platform {

std::optional<std::tm> localTime(std::time_t moment) {
  std::tm local{};
  if (::localtime_r(&moment, &local) == nullptr) return std::nullopt;
  return local;
}

}  // namespace qel::platform
