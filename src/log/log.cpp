/*
 * Builds log lines and hands them to an output stream, and hides secrets in text meant for
 * logging. Logger::write drops lines below the threshold, and formatLine joins linePrefix, the
 * message and the fields. Batch takes the same prefix once per level, gathers its lines and passes
 * them on through writeFormatted. The shared instance comes from logger(), and setup() has to run
 * before its first line for that line to carry the short stamp.
 */
#include "log/log.hpp"

#include <cstdio>

namespace qel::log {
namespace {

const char* levelText(Level level) {
  switch (level) {
    case Level::Debug: return "DEBU";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERRO";
    case Level::Fatal: return "FATA";
  }
  // Reached only by a value outside the enumeration; levelColour gives such a value no colour.
  return "INFO";
}

const char* levelColour(Level level) {
  switch (level) {
    case Level::Debug: return "\x1b[1;38;5;63m";
    case Level::Info: return "\x1b[1;38;5;86m";
    case Level::Warn: return "\x1b[1;38;5;192m";
    case Level::Error: return "\x1b[1;38;5;204m";
    case Level::Fatal: return "\x1b[1;38;5;134m";
  }
  return "";
}

std::string stamp(std::time_t now, bool shortStamp) {
  // A time that cannot be converted becomes an all-zero tm, shown as 1900/01/00 00:00:00 or
  // 12:00AM, so the line is still written.
  const std::tm local = platform::localTime(now).value_or(std::tm{});
  if (!shortStamp) {
    return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  // Twelve-hour clock: 21:05 gives 21 % 12 = 9 and "9:05PM"; hours 0 and 12 both give 0 and are
  // shown as 12.
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  return fmt::format("{}:{:02}{}", hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
}

// A value that holds blanks or quotes is quoted, so that the line still splits into its
// fields where a reader (or a person) expects.
std::string fieldValue(const std::string& value) {
  // An empty value is quoted too, so that it shows as key="" and not as a bare key=.
  bool plain = !value.empty();
  for (char c : value) {
    if (c == ' ' || c == '"' || c == '=' || c == '\n' || c == '\t') plain = false;
  }
  if (plain) return value;
  std::string quoted = "\"";
  for (char c : value) {
    // Backslashes are doubled only inside quotes: a\b alone stays as it is, while a\b c becomes
    // "a\\b c".
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\n') {
      quoted += "\\n";
      continue;
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

Logger::Logger()
    : out_(platform::standardError()),
      clock_([] { return std::time(nullptr); }) {}

void Logger::setOutput(std::shared_ptr<platform::OutputStream> out, bool colour) {
  out_ = std::move(out);
  colour_ = colour;
}

void Logger::setOutputColouredOnTerminal(std::shared_ptr<platform::OutputStream> out) {
  out_ = std::move(out);
  // With the choice unset, colour() decides afresh for the new output.
  colour_.reset();
}

bool Logger::colour() const {
  // The answer is kept after the first call, so a later change to NO_COLOR has no effect until the
  // output is set again. A null output counts as uncoloured.
  if (!colour_) colour_ = out_ && platform::isTerminal(out_->nativeHandle()) && !platform::getEnv("NO_COLOR").has_value();
  return *colour_;
}

std::string Logger::linePrefix(Level level) const {
  std::string line = stamp(clock_(), shortStamp_);
  line += ' ';
  const bool coloured = colour();
  if (coloured) line += levelColour(level);
  line += levelText(level);
  if (coloured) line += "\x1b[0m";
  line += ' ';
  return line;
}

void Logger::writeFormatted(std::string_view lines) {
  // The level is not checked here: Batch::add has already left out the lines that are not shown.
  if (out_ && !lines.empty()) out_->write(lines);
}

std::string Logger::formatLine(Level level, std::string_view message, const std::vector<Field>& fields) const {
  std::string line = linePrefix(level);
  // The message goes in unquoted; only field values pass through fieldValue.
  line += message;
  const bool coloured = colour();
  for (const auto& f : fields) {
    line += ' ';
    if (coloured) line += "\x1b[2m";
    line += f.key;
    line += '=';
    if (coloured) line += "\x1b[0m";
    line += fieldValue(f.value);
  }
  line += '\n';
  return line;
}

void Logger::write(Level level, std::string_view message, const std::vector<Field>& fields) {
  // Levels compare by their order in the enumeration, so a new one must be declared at its rank.
  if (level < level_) return;
  if (out_) out_->write(formatLine(level, message, fields));
}

void Logger::fatal(std::string_view message, const std::vector<Field>& fields) {
  // Fatal is the highest level, so no threshold can drop this line; with a null output the process
  // still ends with status 1.
  write(Level::Fatal, message, fields);
  platform::exitProcess(1);
}

void Batch::appendPrefix(Level level) {
  // The level's number is the index, so prefixes_ needs as many slots as Level has values.
  std::string& prefix = prefixes_[static_cast<int>(level)];
  // A finished prefix always holds blanks, so empty means not yet made. It outlives flush(), which
  // keeps one stamp per level for the whole batch.
  if (prefix.empty()) prefix = target_.linePrefix(level);
  buffer_.append(prefix);
}

void Batch::flush() {
  target_.writeFormatted(std::string_view(buffer_.data(), buffer_.size()));
  buffer_.clear();
}

Logger& logger() {
  static Logger instance;
  return instance;
}

void setup() {
  Logger& l = logger();
  l.useShortStamp(true);
  l.setOutputColouredOnTerminal(platform::standardError());
}

// The fixed width keeps the secret's length hidden as well.
std::string mask(std::string_view) { return "******"; }

std::string maskUrlPassword(std::string_view url) {
  // Everything from the first ":" before the first "@" (after an optional scheme) up to
  // the last "@" is hidden: a password holding "/", "@" or ":" can never show, at the price
  // of sometimes hiding more than the password.
  auto isSchemeChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  };
  size_t start = 0;
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    bool plain = true;
    for (char c : url.substr(0, scheme)) plain = plain && isSchemeChar(c);
    if (plain) start = scheme + 3;
  }
  size_t firstAt = url.find('@', start);
  if (firstAt == std::string_view::npos) return std::string(url);
  size_t colon = url.find(':', start);
  if (colon == std::string_view::npos || colon > firstAt) return std::string(url);
  size_t lastAt = url.rfind('@');
  std::string out(url.substr(0, colon + 1));
  out += mask(url.substr(colon + 1, lastAt - colon - 1));
  out += url.substr(lastAt);
  return out;
}

std::string maskAuthorization(std::string_view value) {
  size_t space = value.find(' ');
  // Without a blank there is no scheme word to keep, so the whole value is hidden.
  if (space == std::string_view::npos) return mask(value);
  return std::string(value.substr(0, space + 1)) + mask(value.substr(space + 1));
}

std::string maskToken(std::string_view token) {
  size_t colon = token.find(':');
  // A leading colon means an empty user name, and ":abc" is masked whole.
  if (colon == std::string_view::npos || colon == 0) return mask(token);
  return std::string(token.substr(0, colon + 1)) + mask(token.substr(colon + 1));
}

std::string formatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace qel::log
