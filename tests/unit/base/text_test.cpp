// The byte classes every module shares instead of copies of its own.
#include <gtest/gtest.h>

#include <string>

#include "base/text.hpp"

namespace qel::base {
namespace {

// Every byte value against the members each class must have, so that no locale and no byte
// above 0x7f changes an answer.
TEST(Text, ByteClassesAreASCIIOnly) {
  struct Class {
    const char* name;
    bool (*test)(char);
    std::string members;
  };
  const Class classes[] = {
      {"isAsciiLetter", isAsciiLetter, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"isAsciiDigit", isAsciiDigit, "0123456789"},
      {"isHexDigit", isHexDigit, "0123456789abcdefABCDEF"},
      {"isBlank", isBlank, " \t"},
      {"isAsciiSpace", isAsciiSpace, " \t\n\v\f\r"},
  };
  for (const Class& c : classes) {
    for (int byte = 0; byte < 256; ++byte) {
      const char ch = static_cast<char>(byte);
      EXPECT_EQ(c.test(ch), c.members.find(ch) != std::string::npos) << c.name << " of byte " << byte;
    }
  }
}

}  // namespace
}  // namespace qel::base
