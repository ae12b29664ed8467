/*
 * Checks and orders release names by semantic-version precedence. Both public functions go through
 * parse, which splits a name into its numbers and pre-release identifiers or gives nothing for an
 * invalid one. Compare then goes from major to minor to patch and looks at the pre-release only
 * when all three are equal. Numbers stay decimal text throughout, so their size has no limit and
 * nothing can overflow.
 */
#include "meta/semver.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qel::meta {
namespace {

struct Parsed {
  std::string major, minor, patch;  // decimal digits, no leading zeros
  std::vector<std::string> prerelease;
};

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "0" is a number, "01" is not; compareNumbers relies on this.
bool isNumber(std::string_view s) { return isDigits(s) && (s.size() == 1 || s[0] != '0'); }

bool isIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Checks dot-separated identifiers and appends them to out unless it is null. With the flag set,
// as for a pre-release, "rc.01" is refused; build metadata may hold "01".
bool isIdentifierList(std::string_view s, bool numericNoLeadingZero, std::vector<std::string>* out) {
  if (s.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id) {
      if (!isIdentifierChar(c)) return false;
    }
    if (numericNoLeadingZero && isDigits(id) && !isNumber(id)) return false;
    if (out) out->emplace_back(id);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<Parsed> parse(std::string_view v) {
  if (v.size() < 2 || v[0] != 'v') return std::nullopt;
  v.remove_prefix(1);
  Parsed p;
  // The build part is cut off first because it may itself hold a "-": in "v1.0.0+a-b" the dash
  // starts no pre-release.
  size_t plus = v.find('+');
  if (plus != std::string_view::npos) {
    if (!isIdentifierList(v.substr(plus + 1), false, nullptr)) return std::nullopt;
    v = v.substr(0, plus);
  }
  // Only the first dash separates, so "v1.0.0-a-b" has the single pre-release identifier "a-b".
  // Without a dash, substr takes the whole text.
  size_t dash = v.find('-');
  std::string_view core = v.substr(0, dash);
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = core.find('.', start);
    parts.emplace_back(core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  for (const auto& part : parts) {
    if (!isNumber(part)) return std::nullopt;
  }
  // Only the bare forms v1 and v1.2 may be shortened: a pre-release or build suffix
  // needs the full three-part version.
  bool suffixed = dash != std::string_view::npos || plus != std::string_view::npos;
  if (suffixed && parts.size() != 3) return std::nullopt;
  if (dash != std::string_view::npos) {
    if (!isIdentifierList(v.substr(dash + 1), true, &p.prerelease)) return std::nullopt;
  }
  p.major = parts[0];
  p.minor = parts.size() > 1 ? parts[1] : "0";
  p.patch = parts.size() > 2 ? parts[2] : "0";
  return p;
}

int compareNumbers(const std::string& a, const std::string& b) {
  // Without leading zeros the longer number is the larger: "10" is above "9", which a plain text
  // comparison would reverse. At equal length, text order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int comparePrerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return 0;
    return a.empty() ? 1 : -1;  // a release is higher than its pre-releases
  }
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = isDigits(a[i]), bn = isDigits(b[i]);
    int c;
    if (an && bn) {
      c = compareNumbers(a[i], b[i]);
    } else if (an != bn) {
      // A numeric identifier ranks below one with letters or dashes: "1" comes before "alpha".
      c = an ? -1 : 1;
    } else {
      int r = a[i].compare(b[i]);
      c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (c != 0) return c;
  }
  // All shared identifiers are equal, so the longer list is higher: "alpha" comes before
  // "alpha.1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool IsValidVersion(std::string_view v) { return parse(v).has_value(); }

int Compare(std::string_view a, std::string_view b) {
  auto pa = parse(a), pb = parse(b);
  if (!pa || !pb) {
    if (!pa && !pb) return 0;
    return pa ? 1 : -1;
  }
  if (int c = compareNumbers(pa->major, pb->major)) return c;
  if (int c = compareNumbers(pa->minor, pb->minor)) return c;
  if (int c = compareNumbers(pa->patch, pb->patch)) return c;
  return comparePrerelease(pa->prerelease, pb->prerelease);
}

}  // namespace qel::meta
