// The request and response trace of a client with Debug on, with every credential masked.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qel::httplib {

// A header block (one or more "Name: value" lines) with the values of Authorization,
// Proxy-Authorization, Cookie and Set-Cookie masked; names match in any letter case.
std::string MaskHeaders(std::string_view block);

// Receives the pieces of one exchange as the transfer goes, and writes them to out: a
// marked request (start line, headers, body), then a marked response.
class Trace {
 public:
  explicit Trace(std::shared_ptr<platform::OutputStream> out) : out_(std::move(out)) {}

  void requestHeaders(std::string_view block);
  void requestBody(std::string_view data);
  void responseHeader(std::string_view line);
  void responseBody(std::string_view data);
  // Ends the exchange on a line end.
  void finish();

 private:
  void write(std::string_view data);

  std::shared_ptr<platform::OutputStream> out_;
  bool inResponseHeaders_ = false;
  bool atLineStart_ = true;
};

}  // namespace qel::httplib
