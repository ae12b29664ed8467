#include "ignore/match.hpp"

#include <string>

namespace qel::ignore {
namespace {

bool endsWithSlash(std::string_view pattern) { return !pattern.empty() && pattern.back() == '/'; }

std::string wholeNamePattern(std::string_view pattern) {
  std::string out(pattern);
  if (endsWithSlash(pattern)) out += "**";
  return out;
}

std::string_view lastElement(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

PathPattern::PathPattern(std::string_view pattern)
    : glob_(wholeNamePattern(pattern)),
      lastElementOnly_(!endsWithSlash(pattern) && pattern.find('/') == std::string_view::npos) {}

bool PathPattern::matches(std::string_view name) const {
  return glob_.matches(lastElementOnly_ ? lastElement(name) : name);
}

bool match(std::string_view name, std::string_view pattern) { return PathPattern(pattern).matches(name); }

RuleSet::RuleSet(std::vector<Rule> rules) : rules_(std::move(rules)) {
  compiled_.reserve(rules_.size());
  for (const Rule& rule : rules_) {
    Compiled c;
    if (rule.Type == RuleTypeBranch) c.branch.emplace(rule.Target);
    if (!rule.Pattern.empty()) c.path.emplace(rule.Pattern);
    compiled_.push_back(std::move(c));
  }
}

bool RuleSet::covers(size_t index, std::string_view path, const Request& request) const {
  const Rule& rule = rules_[index];
  const Compiled& c = compiled_[index];
  const bool anyPath = !c.path;
  switch (rule.Type) {
    case RuleTypePath:
      return c.path && c.path->matches(path);
    case RuleTypeBranch:
      return c.branch->matches(request.Branch) && (anyPath || c.path->matches(path));
    case RuleTypeUser:
      return request.User == rule.Target && (anyPath || c.path->matches(path));
  }
  return false;
}

std::optional<Rule> RuleSet::Match(std::string_view path, const Request& request) const {
  for (size_t i = 0; i < rules_.size(); ++i) {
    if (covers(i, path, request)) return rules_[i];
  }
  return std::nullopt;
}

std::optional<Rule> Match(std::string_view path, const Request& request, const std::vector<Rule>& rules) {
  return RuleSet(rules).Match(path, request);
}

}  // namespace qel::ignore
