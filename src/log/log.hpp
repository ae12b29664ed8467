// The process-wide levelled logger on standard error ("9:05PM INFO message key=value"),
// and the one helper that masks secrets for every place that could log one.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/platform.hpp"

namespace qel::log {

enum class Level { Debug, Info, Warn, Error, Fatal };

struct Field {
  std::string key;
  std::string value;
};

class Logger {
 public:
  Logger();

  Level level() const { return level_; }
  void setLevel(Level level) { level_ = level; }
  // Until the entry sets the logger up, lines carry the long default stamp.
  void useShortStamp(bool on) { shortStamp_ = on; }
  void setOutput(std::shared_ptr<platform::OutputStream> out, bool colour);
  // The output, coloured when it is a terminal and NO_COLOR is unset; asked when the first
  // line is written, since most runs write none.
  void setOutputColouredOnTerminal(std::shared_ptr<platform::OutputStream> out);
  void setClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

  void write(Level level, std::string_view message, const std::vector<Field>& fields = {});
  [[noreturn]] void fatal(std::string_view message, const std::vector<Field>& fields = {});

  std::string formatLine(Level level, std::string_view message, const std::vector<Field>& fields) const;
  // Whether a line of the level would be written.
  bool shows(Level level) const { return level >= level_ && out_; }
  // What formatLine puts before the message, stamped now.
  std::string linePrefix(Level level) const;
  // Whole formatted lines, written as they are with one call.
  void writeFormatted(std::string_view lines);

 private:
  Level level_ = Level::Info;
  bool shortStamp_ = false;
  bool colour() const;

  // Unset until asked (setOutputColouredOnTerminal).
  mutable std::optional<bool> colour_ = false;
  std::shared_ptr<platform::OutputStream> out_;
  std::function<std::time_t()> clock_;
};

Logger& logger();

// Lines gathered and written in large pieces (whenever kPiece bytes have gathered, and when
// the batch ends or is flushed): a check that logs a line per path must not pay a write, a
// clock reading and a formatting of the stamp for each, nor hold every line in memory. A
// line carries the stamp of the batch's first line of its level.
class Batch {
 public:
  explicit Batch(Logger& target = logger()) : target_(target) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { flush(); }

  bool shows(Level level) const { return target_.shows(level); }
  // Formats the line (a run-time format string, fields in their order) only when shown.
  template <class... A>
  void add(Level level, std::string_view format, const A&... args) {
    if (!shows(level)) return;
    appendPrefix(level);
    fmt::format_to(fmt::appender(buffer_), fmt::runtime(format), args...);
    buffer_.push_back('\n');
    if (buffer_.size() >= kPiece) flush();
  }
  void flush();

  // Small enough to stay in cache, large enough that a write costs nothing per line.
  static constexpr size_t kPiece = size_t{64} << 10;

 private:
  void appendPrefix(Level level);

  Logger& target_;
  // fmt's own buffer: it grows without zero-filling, where a string behind an inserter
  // would be resized (and filled) for every piece.
  fmt::memory_buffer buffer_;
  std::string prefixes_[5];
};

// Switches to the short stamp and decides on colour (standard error is a terminal and
// NO_COLOR is not set).
void setup();

inline void debug(std::string_view m, const std::vector<Field>& f = {}) { logger().write(Level::Debug, m, f); }
inline void info(std::string_view m, const std::vector<Field>& f = {}) { logger().write(Level::Info, m, f); }
inline void warn(std::string_view m, const std::vector<Field>& f = {}) { logger().write(Level::Warn, m, f); }
inline void error(std::string_view m, const std::vector<Field>& f = {}) { logger().write(Level::Error, m, f); }
[[noreturn]] inline void fatal(std::string_view m, const std::vector<Field>& f = {}) { logger().fatal(m, f); }

template <class... A>
void debugf(fmt::format_string<A...> f, A&&... a) {
  if (logger().level() > Level::Debug) return;
  debug(fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void infof(fmt::format_string<A...> f, A&&... a) { info(fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void warnf(fmt::format_string<A...> f, A&&... a) { warn(fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void errorf(fmt::format_string<A...> f, A&&... a) { error(fmt::format(f, std::forward<A>(a)...)); }

// ---- Secrets ----------------------------------------------------------------------
// The masked form of a secret: never shows any of its characters.
std::string mask(std::string_view secret);
// A URL with the password between "user:" and "@" masked.
std::string maskUrlPassword(std::string_view url);
// "Bearer abc" -> "Bearer ******", "Basic xyz" -> "Basic ******".
std::string maskAuthorization(std::string_view value);
// "user:password" -> "user:******"; a token without a colon is masked whole.
std::string maskToken(std::string_view token);

// A list as the messages show it: the items separated by single blanks inside square
// brackets ("[lint perf]"), the form users and scripts read in those messages.
std::string formatList(const std::vector<std::string>& items);

}  // namespace qel::log
