// Git's numstat lines ("added<TAB>deleted<TAB>path"): merging two lists, and reading and
// summing the counts for the line-limit checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::git {

// One list made of two: for a path present in both, latter's line wins. Latter's lines
// come first, then former's; empty lines and lines with fewer than three fields are dropped.
std::vector<std::string> mergeNumstatPreferLatter(const std::vector<std::string>& former,
                                                  const std::vector<std::string>& latter);

struct NumstatLine {
  int64_t added = 0;
  int64_t deleted = 0;
  std::string path;
};

// A signed decimal count. Anything that is not a number (git's "-" for a binary file)
// counts 0. A number beyond the 64-bit range counts as the nearest representable value:
// an absurd count should trip a limit, not slip under it.
int64_t parseNumstatCount(std::string_view field);

// Splits a line at every tab; the third field is the path. Empty lines and lines with
// fewer than three fields give nothing.
std::optional<NumstatLine> parseNumstatLine(std::string_view line);

// Running sums of counted lines. Additions saturate at the 64-bit limits instead of
// wrapping, so no input can turn a huge change into a small or negative one.
class LineTotals {
 public:
  void add(const NumstatLine& line);
  int64_t added() const { return added_; }
  int64_t deleted() const { return deleted_; }
  // Net growth: added minus deleted, saturated likewise.
  int64_t net() const;

 private:
  int64_t added_ = 0;
  int64_t deleted_ = 0;
};

// a + b clamped to the int64 range.
int64_t saturatingAdd(int64_t a, int64_t b);

}  // namespace qel::git
