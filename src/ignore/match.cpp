#include "ignore/match.hpp"

#include <string>

#include "ignore/glob_union.hpp"


namespace qel::ignore {
namespace {

// A pattern longer than this is matched on its own. Joined into the automaton, a long
// chain of stars ("*a*a*a...") builds a new state for nearly every character of a long
// name, each as large as the chain; on its own it runs on bit vectors (a few words a
// character) or, with braces, falls back to the plain run when its states are not reused.
constexpr size_t kLongestJoined = 256;

bool endsWithSlash(std::string_view pattern) { return !pattern.empty() && pattern.back() == '/'; }

std::string wholeNamePattern(std::string_view pattern) {
  std::string out(pattern);
  if (endsWithSlash(pattern)) out += "**";
  return out;
}

// A plain backward scan: find_last_of looks every byte up in its set with a library
// call, which was a twentieth of a large check.
std::string_view lastElement(std::string_view name) {
  for (size_t end = name.size(); end > 0; --end) {
    if (name[end - 1] == '/' || name[end - 1] == '\\') return name.substr(end);
  }
  return name;
}

}  // namespace

PathPattern::PathPattern(std::string_view pattern, size_t maxWork)
    : glob_(wholeNamePattern(pattern), maxWork),
      lastElementOnly_(!endsWithSlash(pattern) && pattern.find('/') == std::string_view::npos) {}

bool PathPattern::matches(std::string_view name, size_t* work) const {
  return glob_.matches(lastElementOnly_ ? lastElement(name) : name, work);
}

bool match(std::string_view name, std::string_view pattern) { return PathPattern(pattern).matches(name); }

RuleSet::RuleSet(std::vector<Rule> rules, size_t allowance) : rules_(std::move(rules)), allowance_(allowance) {
  compiled_.reserve(rules_.size());
  for (const Rule& rule : rules_) {
    Compiled c;
    if (rule.Type == RuleTypeBranch) c.branch.emplace(rule.Target);
    if (!rule.Pattern.empty()) c.path.emplace(rule.Pattern);
    compiled_.push_back(std::move(c));
  }
}

struct RuleSet::Plan {
  std::string user;
  std::string branch;
  GlobUnion whole;  // tested against the whole name
  GlobUnion last;   // tested against its last element
  std::vector<uint32_t> alone;  // long rules, in order: matched one by one
  // The first applicable rule that covers every path; no later rule is ever reached.
  std::optional<size_t> everyPath;
};

bool RuleSet::withinAllowance() const {
  if (spent_ > allowance_) exhausted_ = true;
  return !exhausted_;
}

const RuleSet::Plan& RuleSet::planFor(const Request& request) const {
  if (plan_ && plan_->user == request.User && plan_->branch == request.Branch) return *plan_;
  auto plan = std::make_shared<Plan>();
  plan->user = request.User;
  plan->branch = request.Branch;
  for (size_t i = 0; i < rules_.size() && withinAllowance(); ++i) {
    const Rule& rule = rules_[i];
    const Compiled& c = compiled_[i];
    const bool applies = rule.Type == RuleTypePath     ? c.path.has_value()
                         : rule.Type == RuleTypeBranch ? c.branch->matches(request.Branch, &spent_)
                                                       : request.User == rule.Target;
    if (!applies) continue;
    if (!c.path) {
      plan->everyPath = i;
      break;
    }
    const Glob& glob = c.path->glob();
    if (!glob.valid()) continue;  // matches nothing
    spent_ += glob.program().size();
    if (glob.program().size() > kLongestJoined) {
      plan->alone.push_back(static_cast<uint32_t>(i));
      continue;
    }
    (c.path->lastElementOnly() ? plan->last : plan->whole).add(glob, static_cast<uint32_t>(i));
  }
  plan_ = std::move(plan);
  return *plan_;
}

std::optional<size_t> RuleSet::firstCovering(std::string_view path, const Request& request) const {
  allowance_ += kPathAllowance;
  if (!withinAllowance()) return std::nullopt;
  const Plan& plan = planFor(request);
  if (!withinAllowance()) return std::nullopt;
  const GlobUnion::Answer whole = plan.whole.match(path, spent_, allowance_);
  const GlobUnion::Answer last = whole.decided ? plan.last.match(lastElement(path), spent_, allowance_) : whole;
  if (!whole.decided || !last.decided) {
    exhausted_ = true;
    return std::nullopt;
  }
  std::optional<size_t> first = plan.everyPath;
  for (const std::optional<uint32_t>& tag : {whole.tag, last.tag}) {
    if (tag && (!first || *tag < *first)) first = *tag;
  }
  for (uint32_t i : plan.alone) {
    if (first && i > *first) break;
    const bool covers = compiled_[i].path->matches(path, &spent_);
    if (!withinAllowance()) return std::nullopt;
    if (covers) {
      first = i;
      break;
    }
  }
  return first;
}

const Rule* RuleSet::Find(std::string_view path, const Request& request) const {
  if (auto index = firstCovering(path, request)) return &rules_[*index];
  return nullptr;
}

std::optional<Rule> RuleSet::Match(std::string_view path, const Request& request) const {
  if (const Rule* rule = Find(path, request)) return *rule;
  return std::nullopt;
}

std::optional<Rule> Match(std::string_view path, const Request& request, const std::vector<Rule>& rules) {
  for (const Rule& rule : rules) {
    const bool applies = rule.Type == RuleTypePath     ? !rule.Pattern.empty()
                         : rule.Type == RuleTypeBranch ? match(request.Branch, rule.Target)
                                                       : request.User == rule.Target;
    if (applies && (rule.Pattern.empty() || match(path, rule.Pattern))) return rule;
  }
  return std::nullopt;
}

}  // namespace qel::ignore
