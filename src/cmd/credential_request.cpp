/*
 * Collects the request from reads of any size, cutting complete lines out of a pending buffer
 * until a blank line or the end of the input.
 */
#include "cmd/credential_request.hpp"

#include "base/text.hpp"

namespace qel::cmd {
std::map<std::string, std::string> readCredentialRequest(platform::InputStream& in) {
  std::map<std::string, std::string> request;
  std::string pending;
  char buffer[4096];
  bool done = false;
  auto takeLine = [&](std::string_view line) {
    if (line == "\n") {
      done = true;
      return;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    // Only the first equals sign splits, so password=a=b keeps "a=b".
    request[std::string(base::trimmed(line.substr(0, eq)))] = std::string(base::trimmed(line.substr(eq + 1)));
  };
  while (!done) {
    size_t n = in.read(buffer, sizeof buffer);
    if (n == 0) break;
    pending.append(buffer, n);
    size_t start = 0;
    while (!done) {
      size_t nl = pending.find('\n', start);
      if (nl == std::string::npos) break;
      takeLine(std::string_view(pending).substr(start, nl - start + 1));
      start = nl + 1;
    }
    // An unfinished line stays in pending and is completed by the next read.
    pending.erase(0, start);
  }
  // The input may end without a line feed; that last line still counts.
  if (!done && !pending.empty()) takeLine(pending);
  return request;
}

}  // namespace qel::cmd
