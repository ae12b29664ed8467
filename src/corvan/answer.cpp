// The words for answers of the server the tool cannot use.
#include "corvan/answer.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "corvan/json_lookup.hpp"
#include "corvan/status.hpp"

namespace qel::corvan {
namespace {

constexpr std::string_view kAgain = "try again, and tell the server's administrator if this goes on";
constexpr std::string_view kAddress =
    "check the server's address (`qel login --host <address>` saves it anew), or tell the server's administrator";

std::string request(const Connection& connection, const Asked& asked) {
  return fmt::format("GET {}{}", connection.baseAPI, asked.path);
}

std::string_view trimmedStart(std::string_view body) {
  size_t start = body.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos ? std::string_view() : body.substr(start);
}

// Whether the text reads as JSON up to its very end, where it stops: an answer cut off in
// transit, rather than text of another kind. Only for text within the reader's nesting limit.
bool endsTooSoon(const std::string& body) {
  try {
    const Json whole = Json::parse(body);
    static_cast<void>(whole);
  } catch (const Json::parse_error& e) {
    return e.byte >= body.size();
  } catch (const Json::exception&) {
  }
  return false;
}

// What came back instead of the record, and the next step for it.
std::pair<std::string, std::string_view> describeBody(const std::string& body) {
  std::string_view start = trimmedStart(body);
  if (start.empty()) return {"an empty answer", kAgain};
  if (start.front() == '<') return {"an HTML page, not JSON", kAddress};
  if (auto parsed = ParseJson(body); !parsed) {
    // Nesting beyond the reader's limit is refused before it is read.
    const bool tooDeep = parsed.error().message() == "exceeded max depth";
    if (!tooDeep && endsTooSoon(body)) return {"an answer cut off before its end", kAgain};
    return {"text that is not JSON", kAddress};
  }
  return {"JSON that is not the record asked for",
          "tell the server's administrator (if the server speaks the other API version, `qel login --api-version` "
          "chooses it)"};
}

}  // namespace

base::Error noRecord(base::Error error, const Connection& connection, const Asked& asked) {
  return error.withHint(fmt::format("hint: the server at {} answered no {} to {}, and nothing is checked without it; {}",
                                    serverName(connection), asked.what, request(connection, asked), kAgain));
}

base::Error noRecord(const Connection& connection, const Asked& asked) {
  return base::Error(fmt::format("the server at {} answered no {}", serverName(connection), asked.what))
      .withHint(fmt::format("hint: its answer to {} held none, and nothing is checked without it; {}",
                            request(connection, asked), kAgain));
}

base::Error unusableBody(base::Error error, const Connection& connection, const Asked& asked,
                         const httplib::Response& response) {
  if (error.hint()) return error;
  auto [what, next] = describeBody(response.Body);
  return error.withHint(fmt::format("hint: the server at {} answered {} (status {}) with {}; {}", serverName(connection),
                                    request(connection, asked), response.StatusCode, what, next));
}

base::Error refusedStatus(base::Error error, const Connection& connection, const Asked& asked,
                          const httplib::Response& response) {
  if (error.hint()) return error;
  std::string_view next = response.StatusCode >= 500 ? kAgain : kAddress;
  return error.withHint(fmt::format("hint: the server at {} answered {} with status {}; {}", serverName(connection),
                                    request(connection, asked), response.StatusCode, next));
}

}  // namespace qel::corvan
