// Answers typed at the tool's console prompts: read from an input stream one line at a
// time, keeping what was read past a line for the next question.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace qel::cmd {

class AnswerReader {
 public:
  explicit AnswerReader(platform::InputStream& in) : in_(in) {}

  // The next line without its line feed (and a carriage return before it); the rest of
  // the input when it ends without a line feed; nothing once the input has ended.
  std::optional<std::string> nextLine();

 private:
  static constexpr size_t kBufferSize = 4096;

  platform::InputStream& in_;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace qel::cmd
