// The ignore-rule file a repository carries. Beyond not crashing: every rule read back is
// its own trimmed line, numbered in order, and parses again to the same rule; matching the
// rules against names taken from the file itself stays within bounds and picks the rule
// that trying every rule in order picks.
#include "ignore/match.hpp"
#include "ignore/parse.hpp"
#include "base/text.hpp"
#include "support.hpp"

namespace {

std::shared_ptr<qel::platform::BufferStream> logLines;

bool sameRule(const qel::ignore::Rule& a, const qel::ignore::Rule& b) {
  return a.content == b.content && a.Line == b.Line && a.Type == b.Type && a.Target == b.Target &&
         a.Pattern == b.Pattern;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  logLines = qel::fuzz::captureLog(qel::log::Level::Warn);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const std::string_view text = fuzz::asText(data, size);
  *logLines = platform::BufferStream();
  const std::vector<ignore::Rule> rules = ignore::ParseContent(text);

  int64_t previous = 0;
  for (const ignore::Rule& rule : rules) {
    fuzz::check(rule.Line > previous, "rules numbered in increasing order");
    previous = rule.Line;
    fuzz::check(!rule.content.empty() && base::trimSpace(rule.content) == rule.content, "rule line trimmed",
                rule.content);
    fuzz::check(rule.content[0] != '#', "comments are not rules", rule.content);
    auto again = ignore::parseRule(rule.content, rule.Line);
    fuzz::check(again && sameRule(*again, rule), "a rule parses again to itself", rule.content);
  }

  const ignore::RuleSet set(rules);
  const std::vector<std::string> names = fuzz::split(text.substr(0, 256), '\n');
  for (size_t i = 0; i < names.size() && i < 4; ++i) {
    const ignore::Request request{"dev", names[i]};
    const auto got = set.Match(names[i], request);
    if (set.exhausted()) break;
    // The joined automaton answers as trying every rule in order does.
    const auto want = ignore::Match(names[i], request, rules);
    fuzz::check(got.has_value() == want.has_value() && (!got || got->Line == want->Line),
                "the rule set picks the rule the plain matcher picks", names[i]);
  }
  return 0;
}
