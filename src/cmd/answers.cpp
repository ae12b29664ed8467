/*
 * Cuts a stream into lines through a buffer that outlives each call: what an earlier read left
 * over is served first, and the stream is read only when that holds no line feed.
 */
#include "cmd/answers.hpp"

namespace qel::cmd {

std::optional<std::string> AnswerReader::nextLine() {
  size_t searched = 0;
  while (true) {
    size_t nl = pending_.find('\n', searched);
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // These bytes hold no line feed, so the next search covers only what is appended.
    searched = pending_.size();
    if (ended_) break;
    char buffer[kBufferSize];
    size_t n = in_.read(buffer, sizeof buffer);
    if (n == 0) {
      ended_ = true;
    } else {
      pending_.append(buffer, n);
    }
  }
  if (pending_.empty()) return std::nullopt;
  std::string rest = std::move(pending_);
  pending_.clear();
  return rest;
}

}  // namespace qel::cmd
