/*
 * Cuts the rule text at line feeds and hands each line that is neither blank nor a comment to
 * parseRule, collecting the rules in file order.
 */
#include "ignore/parse.hpp"

#include "base/text.hpp"
#include "log/log.hpp"

namespace qel::ignore {

std::vector<Rule> ParseContent(std::string_view content) {
  std::vector<Rule> rules;
  int64_t number = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t feed = content.find('\n', pos);
    const size_t end = feed == std::string_view::npos ? content.size() : feed;
    std::string_view line = content.substr(pos, end - pos);
    pos = feed == std::string_view::npos ? content.size() : feed + 1;
    // The length still includes a carriage return, so 65535 characters followed by "\r\n" count as
    // 65536 and end the loop.
    if (line.size() > kMaxRuleLine) break;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;

    const std::string_view trimmed = base::trimSpace(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    auto rule = parseRule(trimmed, number);
    if (!rule) {
      log::warn(rule.error().message());
      continue;
    }
    rules.push_back(std::move(*rule));
  }
  return rules;
}

}  // namespace qel::ignore
