#include "cmd/credential_request.hpp"

namespace qel::cmd {
namespace {

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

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
    request[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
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
    pending.erase(0, start);
  }
  if (!done && !pending.empty()) takeLine(pending);
  return request;
}

}  // namespace qel::cmd
