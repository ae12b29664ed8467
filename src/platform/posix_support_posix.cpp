/*
 * Builds readable errors from error numbers the caller passes in, and writes whole buffers to a
 * descriptor.
 */
#include "platform/posix_support.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/internal.hpp"

namespace qel::platform::posix {

std::string errnoText(int err) {
  std::string text = std::strerror(err);
  // tolower is undefined for negative char values, hence the unsigned char cast.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

base::Error systemError(std::string_view op, std::string_view path, int err) {
  return detail::operationError(op, path, errnoText(err));
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Earlier rounds may already have written part of data.
      return false;
    }
    // If 4 of 10 bytes went out, the next round writes the other 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace qel::platform::posix
