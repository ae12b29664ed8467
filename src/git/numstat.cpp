#include "git/numstat.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace qel::git {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The offset just past the second tab: where the path begins; npos without two tabs.
size_t pathStart(std::string_view line) {
  const size_t first = line.find('\t');
  if (first == std::string_view::npos) return std::string_view::npos;
  const size_t second = line.find('\t', first + 1);
  return second == std::string_view::npos ? std::string_view::npos : second + 1;
}

// The path of a line worth keeping, or nothing.
std::optional<std::string_view> numstatPath(std::string_view line) {
  const size_t start = pathStart(line);
  if (start == std::string_view::npos) return std::nullopt;
  return line.substr(start);
}

// The text up to the next NUL (or the end) from pos, and pos moved past that NUL.
std::string_view takeField(std::string_view text, size_t& pos) {
  const size_t nul = text.find('\0', pos);
  const size_t end = nul == std::string_view::npos ? text.size() : nul;
  std::string_view field = text.substr(pos, end - pos);
  pos = end == text.size() ? end : end + 1;
  return field;
}

}  // namespace

std::vector<std::string> splitNumstatRecords(std::string_view output) {
  std::vector<std::string> records;
  if (output.empty()) {
    records.emplace_back();
    return records;
  }
  // One record a NUL at most: counted first, the records of a large change are not moved
  // each time the list grows.
  records.reserve(static_cast<size_t>(std::count(output.begin(), output.end(), '\0')) + 1);
  size_t pos = 0;
  while (pos < output.size()) {
    const std::string_view head = takeField(output, pos);
    const size_t start = pathStart(head);
    // A record whose path field is empty is a rename: the old and the new name follow.
    if (start != std::string_view::npos && start == head.size()) {
      takeField(output, pos);
      const std::string_view renamed = takeField(output, pos);
      std::string& record = records.emplace_back();
      record.reserve(head.size() + renamed.size());
      record.append(head).append(renamed);
      continue;
    }
    records.emplace_back(head);
  }
  return records;
}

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
  const size_t start = pathStart(line);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t first = line.find('\t');
  return NumstatLine{parseNumstatCount(line.substr(0, first)),
                     parseNumstatCount(line.substr(first + 1, start - first - 2)), line.substr(start)};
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
