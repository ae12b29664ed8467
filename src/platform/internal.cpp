/*
 * Builds error texts, splits file-name patterns, turns bytes into name characters and reads one
 * line through a caller's byte source. The functions share no state, and failures come back as
 * results.
 */
#include "platform/internal.hpp"

#include "platform/platform.hpp"

namespace qel::platform::detail {

base::Error operationError(std::string_view op, std::string_view path, std::string_view reason) {
  std::string message(op);
  if (!path.empty()) {
    message += ' ';
    message += path;
  }
  message += ": ";
  message += reason;
  return base::Error(std::move(message));
}

base::Result<NamePattern> splitNamePattern(std::string_view pattern) {
  for (char c : pattern) {
    if (c == '/' || c == kPathSeparator) return base::fail("pattern contains path separator: " + std::string(pattern));
  }
  // Only the last star splits: "a*b*c" gives prefix "a*b" and suffix "c". Without a star the
  // suffix stays empty.
  size_t star = pattern.rfind('*');
  if (star == std::string_view::npos) return NamePattern{std::string(pattern), std::string()};
  return NamePattern{std::string(pattern.substr(0, star)), std::string(pattern.substr(star + 1))};
}

std::string namePart(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string part;
  // Byte 46 gives 46 % 36 = 10, the letter a.
  for (size_t i = 0; i < count; ++i) part += kDigits[bytes[i] % 36];
  return part;
}

base::Result<std::string> readLineWith(const std::function<base::Result<bool>(char&)>& readByte) {
  std::string line;
  while (true) {
    char c = 0;
    TRY_ASSIGN(bool got, readByte(c));
    if (!got) {
      // A last line without a line feed is still returned, and a blank line is an empty success.
      if (line.empty()) return base::fail("EOF");
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace qel::platform::detail
