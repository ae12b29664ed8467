/*
 * Checks the SHA-256 helper against known digests and the reader of checksum files against
 * accepted and refused texts. The digest of "abc" serves as the sample for both, and the reader
 * must hand it back in lower case however it was written.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "meta/checksum.hpp"

namespace qel::meta {
namespace {

const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(SHA256Hex, KnownDigests) {
  EXPECT_EQ(SHA256Hex("abc"), kAbc);
  EXPECT_EQ(SHA256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ParseSHA256File, DigestAloneOrFollowedByBlanksAndAName) {
  std::string upper = kAbc;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& text : {kAbc, kAbc + "\n", kAbc + "\r\n", kAbc + "  qel-installer\n",
                                  kAbc + " *qel-installer.exe", kAbc + "\tname with blanks", upper, kAbc + "  "}) {
    auto digest = parseSHA256File(text);
    ASSERT_TRUE(digest) << text;
    EXPECT_EQ(*digest, kAbc) << text;
  }
  // The digest must be exactly 64 hexadecimal characters at the very start, and a second line of
  // text is refused.
  for (const std::string& text :
       {std::string(), std::string("not a digest"), kAbc.substr(1), kAbc + "0", "g" + kAbc.substr(1),
        " " + kAbc, kAbc + "\n" + kAbc + "  other\n", std::string("<html>404</html>")}) {
    EXPECT_FALSE(parseSHA256File(text)) << text;
  }
}

}  // namespace
}  // namespace qel::meta
