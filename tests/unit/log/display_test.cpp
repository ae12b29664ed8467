// Text from a server or a folder name made safe for the terminal and for suggested commands.
#include "log/display.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::log {
namespace {

TEST(Printable, RemovesEveryKindOfControlCharacter) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"alice", "alice"},
      {"", ""},
      {"Jos\xC3\xA9 M\xC3\xBCller", "Jos\xC3\xA9 M\xC3\xBCller"},  // letters beyond ASCII stay
      {"\x1b[2J\x1b]0;owned\x07name", "[2J]0;ownedname"},             // escape sequences lose ESC and BEL
      {"a\nb\rc\td\x7f" "e", "abcde"},
      {std::string("a\0b", 3), "ab"},
      {"x\xC2\x9B" "31my", "x31my"},  // C1 CSI in UTF-8
      {"x\x9B" "31my", "x31my"},      // C1 CSI as a lone byte
      {"evil\xE2\x80\xAEtxt.exe", "eviltxt.exe"},  // right-to-left override
      {"\xE2\x81\xA6x\xE2\x81\xA9", "x"},         // isolates
      {"\xFF\xFE", "\xFF\xFE"},                  // other invalid bytes are no controls
      {"\xE2\xA0", "\xE2\xA0"},                  // a cut-off sequence keeps its bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.in), c.out) << ::testing::PrintToString(c.in);
    EXPECT_EQ(hasControlCharacters(c.in), c.in != c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(QuoteControls, QuotesOnlyNamesWithControlCharacters) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"lint", "lint"},
      {"with \"quotes\" and \\", "with \"quotes\" and \\"},  // nothing to escape: as it stands
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"lint\nperf", "\"lint\\nperf\""},
      {"a\tb\rc\"d\\e", "\"a\\tb\\rc\\\"d\\\\e\""},
      {"\x1b[2J", "\"\\033[2J\""},
      {"x\xC2\x9By", "\"x\\302\\233y\""},
      {"x\x9By", "\"x\\233y\""},
      {"a\xE2\x80\xAE" "b", "\"a\\342\\200\\256b\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteControls(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(ShellArgument, PlainValuesInDoubleQuotesAndTheRestSingleQuotedOrWithheld) {
  struct Case {
    std::string value;
    std::optional<std::string> posix, windows;
  };
  const std::vector<Case> cases = {
      {"alice", "\"alice\"", "\"alice\""},
      {"", "\"\"", "\"\""},
      {"Alice Smith-Jones", "\"Alice Smith-Jones\"", "\"Alice Smith-Jones\""},
      {"alice.o+tag@example.com", "\"alice.o+tag@example.com\"", "\"alice.o+tag@example.com\""},
      {"Jos\xC3\xA9", "\"Jos\xC3\xA9\"", "\"Jos\xC3\xA9\""},
      {"x\"; touch /tmp/owned; echo \"", "'x\"; touch /tmp/owned; echo \"'", std::nullopt},
      {"$(id)`id`", "'$(id)`id`'", std::nullopt},
      {"o'brien", "'o'\\''brien'", std::nullopt},
      {"a&calc", "'a&calc'", std::nullopt},
      {"%PATH%", "'%PATH%'", std::nullopt},
      {"!event", "'!event'", std::nullopt},
      {"\xE2\x80\x9C$x\xE2\x80\x9D", "'\xE2\x80\x9C$x\xE2\x80\x9D'", std::nullopt},  // PowerShell's typographic quotes
      {"al\nice", std::nullopt, std::nullopt},
      {"\x1b[31malice", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    EXPECT_EQ(shellArgument(c.value, Shell::Posix), c.posix);
    EXPECT_EQ(shellArgument(c.value, Shell::Windows), c.windows);
  }
}

}  // namespace
}  // namespace qel::log
