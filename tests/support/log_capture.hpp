// Captures the process-wide logger's lines in a test, at debug level, and restores the
// logger's level and output when the test's capture ends.
#pragma once

#include <memory>
#include <string>

#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::testsupport {

class LogCapture {
 public:
  explicit LogCapture(log::Level level = log::Level::Debug)
      : buffer_(std::make_shared<platform::BufferStream>()), saved_(log::logger().level()) {
    log::logger().setOutput(buffer_, false);
    log::logger().setLevel(level);
  }
  ~LogCapture() {
    log::logger().setOutput(platform::standardError(), false);
    log::logger().setLevel(saved_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::string& text() const { return buffer_->data(); }

 private:
  std::shared_ptr<platform::BufferStream> buffer_;
  log::Level saved_;
};

}  // namespace qel::testsupport
