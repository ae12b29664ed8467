/*
 * Writes an HTTP exchange as readable text, masking credential header values on the way to the
 * stream. Header pieces pass through MaskHeaders, while bodies are written unchanged. Two flags
 * carried from call to call decide whether a response mark is due and whether a line break is
 * missing before the next mark.
 */
#include "httplib/trace.hpp"

#include <algorithm>
#include <cctype>

#include "log/log.hpp"

namespace qel::httplib {
namespace {

constexpr std::string_view kRequestMark = "---------------------- request ----------------------\n";
constexpr std::string_view kResponseMark = "---------------------- response ---------------------\n";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter for bytes above 0x7F: std::tolower is undefined for negative values
           // other than EOF.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Replaces only the value: in "Cookie: a=b\r\n" just "a=b" changes, and the name, spacing and line
// end stay. A line without a colon comes back as it is, and so does an empty value: in
// "Cookie:\r\n" valueEnd (6) falls before valueStart (7).
std::string maskLine(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  std::string_view name = line.substr(0, colon);
  size_t valueStart = line.find_first_not_of(" \t", colon + 1);
  size_t valueEnd = line.find_last_not_of("\r\n");
  if (valueStart == std::string_view::npos || valueEnd == std::string_view::npos || valueEnd < valueStart) {
    return std::string(line);
  }
  std::string_view value = line.substr(valueStart, valueEnd + 1 - valueStart);
  std::string masked;
  if (equalsIgnoringCase(name, "Authorization") || equalsIgnoringCase(name, "Proxy-Authorization")) {
    masked = log::maskAuthorization(value);
  } else if (equalsIgnoringCase(name, "Cookie") || equalsIgnoringCase(name, "Set-Cookie")) {
    masked = log::mask(value);
  } else {
    return std::string(line);
  }
  return std::string(line.substr(0, valueStart)) + masked + std::string(line.substr(valueEnd + 1));
}

}  // namespace

std::string MaskHeaders(std::string_view block) {
  std::string out;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    // The line keeps its "\n", so the output breaks where the input did; a last line without one
    // runs to the block's end.
    end = end == std::string_view::npos ? block.size() : end + 1;
    out += maskLine(block.substr(start, end - start));
    start = end;
  }
  return out;
}

void Trace::write(std::string_view data) {
  // Besides sparing a write, this keeps back() off an empty view and leaves atLineStart_ as it
  // was.
  if (data.empty()) return;
  out_->write(data);
  atLineStart_ = data.back() == '\n';
}

void Trace::requestHeaders(std::string_view block) {
  finish();
  inResponseHeaders_ = false;
  write(kRequestMark);
  write(MaskHeaders(block));
}

void Trace::requestBody(std::string_view data) { write(data); }

void Trace::responseHeader(std::string_view line) {
  // Header lines may come one by one, so only the first gets the mark; a body piece or a new
  // request resets the flag.
  if (!inResponseHeaders_) {
    finish();
    write(kResponseMark);
  }
  inResponseHeaders_ = true;
  write(MaskHeaders(line));
}

void Trace::responseBody(std::string_view data) {
  inResponseHeaders_ = false;
  write(data);
}

void Trace::finish() {
  if (!atLineStart_) write("\n");
}

}  // namespace qel::httplib
