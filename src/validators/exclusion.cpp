#include "validators/exclusion.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <re2/re2.h>

#include "log/display.hpp"

namespace qel::validators {
namespace {

constexpr std::string_view kExclusion = R"((?:\.(svg|yml|yaml|md|txt|xml|json|sql))|CHANGELOG|www/static/.*$)";

const RE2& exclusionPattern() {
  // Byte-wise, so that a path that is not valid UTF-8 is still searched.
  static const RE2 pattern = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return RE2(re2::StringPiece(kExclusion.data(), kExclusion.size()), options);
  }();
  return pattern;
}

}  // namespace

std::string_view exclusionExpression() { return kExclusion; }

bool isExcludedByPattern(std::string_view path) {
  return RE2::PartialMatch(re2::StringPiece(path.data(), path.size()), exclusionPattern());
}

base::Status ValidateAllowedUser(const std::vector<std::string>& allowed, std::string_view user,
                                 std::string_view ruleName, std::string_view branch) {
  if (allowed.empty()) return base::ok();
  if (std::find(allowed.begin(), allowed.end(), user) != allowed.end()) return base::ok();
  // The account name comes from the server: shown without control characters.
  return base::fail(
      fmt::format("push denied for user {} on branch {} by {}", log::printable(user), branch, ruleName));
}

}  // namespace qel::validators
