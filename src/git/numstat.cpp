#include "git/numstat.hpp"

#include <limits>
#include <unordered_set>

namespace qel::git {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// The path of a line worth keeping, or nothing.
std::optional<std::string_view> numstatPath(std::string_view line) {
  if (line.empty()) return std::nullopt;
  auto fields = splitTabs(line);
  if (fields.size() < 3) return std::nullopt;
  return fields[2];
}

}  // namespace

std::vector<std::string> mergeNumstatPreferLatter(const std::vector<std::string>& former,
                                                  const std::vector<std::string>& latter) {
  std::vector<std::string> result;
  result.reserve(former.size() + latter.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(former.size() + latter.size());
  for (const std::string& line : latter) {
    auto path = numstatPath(line);
    if (!path) continue;
    seen.insert(*path);
    result.push_back(line);
  }
  // A path twice in former (and not in latter) keeps both lines: the set grows only above.
  for (const std::string& line : former) {
    auto path = numstatPath(line);
    if (!path || seen.count(*path)) continue;
    result.push_back(line);
  }
  return result;
}

int64_t parseNumstatCount(std::string_view field) {
  bool negative = false;
  size_t i = 0;
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
    negative = field[0] == '-';
    i = 1;
  }
  if (i == field.size()) return 0;
  int64_t value = 0;
  bool saturated = false;
  for (; i < field.size(); ++i) {
    char c = field[i];
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    if (saturated) continue;
    // Accumulate toward the sign so that the minimum itself is reachable.
    if (negative) {
      if (value < (kMin + digit) / 10) {
        value = kMin;
        saturated = true;
        continue;
      }
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) {
        value = kMax;
        saturated = true;
        continue;
      }
      value = value * 10 + digit;
    }
  }
  return value;
}

std::optional<NumstatLine> parseNumstatLine(std::string_view line) {
  if (line.empty()) return std::nullopt;
  auto fields = splitTabs(line);
  if (fields.size() < 3) return std::nullopt;
  return NumstatLine{parseNumstatCount(fields[0]), parseNumstatCount(fields[1]), std::string(fields[2])};
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

void LineTotals::add(const NumstatLine& line) {
  added_ = saturatingAdd(added_, line.added);
  deleted_ = saturatingAdd(deleted_, line.deleted);
}

int64_t LineTotals::net() const {
  // Negating the minimum would overflow; deleting that many lines is as good as the maximum.
  if (deleted_ == kMin) return saturatingAdd(saturatingAdd(added_, kMax), 1);
  return saturatingAdd(added_, -deleted_);
}

}  // namespace qel::git
