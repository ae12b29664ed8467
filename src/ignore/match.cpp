#include "ignore/match.hpp"

#include <algorithm>
#include <string>

#include <re2/re2.h>
#include <re2/set.h>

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

PathPattern::PathPattern(std::string_view pattern, size_t maxWork)
    : glob_(wholeNamePattern(pattern), maxWork),
      lastElementOnly_(!endsWithSlash(pattern) && pattern.find('/') == std::string_view::npos) {}

bool PathPattern::matches(std::string_view name) const {
  return glob_.matches(lastElementOnly_ ? lastElement(name) : name);
}

bool PathPattern::regexDecides(std::string_view name) const {
  return glob_.regexDecides(lastElementOnly_ ? lastElement(name) : name);
}

bool match(std::string_view name, std::string_view pattern) { return PathPattern(pattern).matches(name); }

RuleSet::RuleSet(std::vector<Rule> rules, size_t maxWork) : rules_(std::move(rules)) {
  compiled_.reserve(rules_.size());
  for (const Rule& rule : rules_) {
    Compiled c;
    if (rule.Type == RuleTypeBranch) c.branch.emplace(rule.Target, maxWork);
    if (!rule.Pattern.empty()) c.path.emplace(rule.Pattern, maxWork);
    compiled_.push_back(std::move(c));
  }
}

namespace {

// Room for the automaton of a thousand rules; past it the set falls back to trying the
// rules one by one for the path at hand.
constexpr int64_t kSetMemory = int64_t{64} << 20;
// A longer expression stays out of the sets and is tried with its glob: patterns that
// long are the crafted kind, whose automaton would only use up the sets' memory before
// the glob decides anyway.
constexpr size_t kMaxSetExpression = 1024;

re2::RE2::Options setOptions() {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  options.set_max_mem(kSetMemory);
  return options;
}

}  // namespace

struct RuleSet::Plan {
  // One expression set and, for each of its expressions, the index of its rule.
  struct Indexed {
    re2::RE2::Set set{setOptions(), re2::RE2::ANCHOR_BOTH};
    std::vector<size_t> rule;
  };

  std::string user;
  std::string branch;
  Indexed whole;  // tested against the whole name
  Indexed last;   // tested against its last element
  // Applicable rules whose expression the sets would not take: tried for every path.
  std::vector<size_t> unindexed;
  // The first applicable rule that covers every path; no later rule is ever reached.
  std::optional<size_t> everyPath;
  bool usable = true;
};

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

const RuleSet::Plan& RuleSet::planFor(const Request& request) const {
  if (plan_ && plan_->user == request.User && plan_->branch == request.Branch) return *plan_;
  auto plan = std::make_shared<Plan>();
  plan->user = request.User;
  plan->branch = request.Branch;
  for (size_t i = 0; i < rules_.size(); ++i) {
    const Rule& rule = rules_[i];
    const Compiled& c = compiled_[i];
    const bool applies = rule.Type == RuleTypePath     ? c.path.has_value()
                         : rule.Type == RuleTypeBranch ? c.branch->matches(request.Branch)
                                                       : request.User == rule.Target;
    if (!applies) continue;
    if (!c.path) {
      plan->everyPath = i;
      break;
    }
    const Glob& glob = c.path->glob();
    if (!glob.valid()) continue;  // matches nothing
    Plan::Indexed& into = c.path->lastElementOnly() ? plan->last : plan->whole;
    if (glob.regex().size() > kMaxSetExpression || into.set.Add(glob.regex(), nullptr) < 0) {
      plan->unindexed.push_back(i);
      continue;
    }
    into.rule.push_back(i);
  }
  for (Plan::Indexed* indexed : {&plan->whole, &plan->last}) {
    if (!indexed->rule.empty() && !indexed->set.Compile()) plan->usable = false;
  }
  plan_ = std::move(plan);
  return *plan_;
}

std::optional<size_t> RuleSet::firstCovering(std::string_view path, const Request& request) const {
  const Plan& plan = planFor(request);
  const size_t bound = plan.everyPath.value_or(rules_.size());
  std::vector<size_t>& candidates = candidates_;
  std::vector<int>& hits = hits_;
  candidates.clear();
  // False when the set could not answer (its automaton outgrew its memory).
  auto collect = [&](const Plan::Indexed& indexed, std::string_view name) {
    if (indexed.rule.empty()) return true;
    hits.clear();
    re2::RE2::Set::ErrorInfo error{};
    if (!indexed.set.Match(re2::StringPiece(name.data(), name.size()), &hits, &error)) {
      return error.kind == re2::RE2::Set::kNoError;
    }
    for (int hit : hits) {
      if (indexed.rule[hit] < bound) candidates.push_back(indexed.rule[hit]);
    }
    return true;
  };
  if (!plan.usable || !collect(plan.whole, path) || !collect(plan.last, lastElement(path))) {
    for (size_t i = 0; i < rules_.size(); ++i) {
      if (covers(i, path, request)) return i;
    }
    return std::nullopt;
  }
  for (size_t i : plan.unindexed) {
    if (i < bound) candidates.push_back(i);
  }
  std::sort(candidates.begin(), candidates.end());
  // The set may name a rule its glob rejects (a name that is not plain ASCII, a match past
  // the glob's work bound): unless the expression is known to be exact, the glob decides.
  for (size_t i : candidates) {
    const PathPattern& pattern = *compiled_[i].path;
    const bool indexed = !std::binary_search(plan.unindexed.begin(), plan.unindexed.end(), i);
    if ((indexed && pattern.regexDecides(path)) || pattern.matches(path)) return i;
  }
  return plan.everyPath;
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
