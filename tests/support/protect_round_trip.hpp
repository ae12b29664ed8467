// The round trip every protection scheme must make: a few secrets (odd characters, none,
// binary bytes) sealed under the scheme's marked prefix, never readable in the sealed
// text, and opened back unchanged.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.hpp"

namespace qel::testsupport {

inline void expectProtectRoundTrips(const std::string& prefix) {
  for (std::string clear : {std::string("s3cret:with@odd/chars"), std::string(), std::string("\0\n\xff", 3)}) {
    auto sealed = platform::protectData(clear);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    EXPECT_EQ(sealed->rfind(prefix, 0), 0u) << *sealed;
    EXPECT_TRUE(platform::isProtected(*sealed));
    if (!clear.empty()) {
      EXPECT_EQ(sealed->find(clear), std::string::npos);
    }
    auto back = platform::unprotectData(*sealed);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, clear);
  }
}

}  // namespace qel::testsupport
