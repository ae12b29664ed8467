// Git's numstat records ("added<TAB>deleted<TAB>path", the path as its real bytes): reading
// git's NUL-separated output, merging two lists, and reading and summing the counts for the
// line-limit checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::git {

// The records of `git diff --numstat -z`: "added<TAB>deleted<TAB>path<NUL>", or for a file
// under a new name "added<TAB>deleted<TAB><NUL>old<NUL>new<NUL>". Each becomes one
// "added<TAB>deleted<TAB>path" string holding the path's bytes as they are (a rename its new
// name), so that a name git would quote in its line form is matched as itself. An empty
// output gives one empty string, as an empty line list did; a record without two tabs is
// kept as it is, to be dropped where records are read.
std::vector<std::string> splitNumstatRecords(std::string_view output);

// One list made of two: for a path present in both, latter's line wins. Latter's lines
// come first, then former's; empty lines and lines with fewer than three fields are dropped.
std::vector<std::string> mergeNumstatPreferLatter(const std::vector<std::string>& former,
                                                  const std::vector<std::string>& latter);

// A view into one record: it lives as long as the record's text.
struct NumstatLine {
  int64_t added = 0;
  int64_t deleted = 0;
  std::string_view path;
};

// A signed decimal count. Anything that is not a number (git's "-" for a binary file)
// counts 0. A number beyond the 64-bit range counts as the nearest representable value:
// an absurd count should trip a limit, not slip under it.
int64_t parseNumstatCount(std::string_view field);

// Splits a record at its first two tabs; everything after the second is the path (which
// may hold tabs of its own). Empty records and records with fewer than two tabs give
// nothing. Allocates nothing.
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
