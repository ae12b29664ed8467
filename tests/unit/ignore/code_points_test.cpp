#include "ignore/code_points.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.hpp"

namespace qel::ignore {
namespace {

std::u32string walk(std::string_view name) {
  std::u32string out;
  CodePoints characters(name);
  for (char32_t c = 0; characters.next(c);) out.push_back(c);
  return out;
}

// The matchers read names through CodePoints: it must read exactly what decodeUtf8 reads,
// bad bytes included, wherever the first non-ASCII byte falls.
TEST(CodePoints, ReadsWhatDecodingReads) {
  const std::vector<std::string> names = {
      "",
      "src/main.c",
      "\xc3\xa9",
      "a/\xc3\xa9t\xc3\xa9.txt",
      "\xff",
      "ab\xff" "cd",
      "x\xc3",               // a lead byte cut off by the end
      "x\xe2\x82",           // a three-byte character cut short
      "x\xe2\x82\xac/y",     // the euro sign, then ASCII again
      "\xf0\x9f\x98\x80z",   // four bytes
      "a\xc0\xaf",           // overlong
      "a\xed\xa0\x80",       // a surrogate
      "a\x80\x80/b",         // stray continuation bytes
      std::string("nul\0in", 6),
  };
  for (const std::string& name : names) EXPECT_EQ(walk(name), base::decodeUtf8(name)) << name;
}

}  // namespace
}  // namespace qel::ignore
