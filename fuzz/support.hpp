// What every fuzz target shares: failing loudly on a broken property, cutting the input
// into pieces, and a logger that keeps its lines in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::fuzz {

// A broken property is a finding like a crash: abort, so that both libFuzzer and the
// replay driver report it with the input that caused it.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property broken: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces between separator bytes; n separators give n + 1 pieces.
inline std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// Sends the logger's lines to memory at the given level, so that warnings about bad input
// neither flood the fuzzer's output nor go unchecked; returns the buffer.
inline std::shared_ptr<platform::BufferStream> captureLog(log::Level level) {
  auto buffer = std::make_shared<platform::BufferStream>();
  log::logger().setOutput(buffer, false);
  log::logger().setLevel(level);
  return buffer;
}

}  // namespace qel::fuzz
