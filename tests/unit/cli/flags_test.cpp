/*
 * Checks how FlagSet splits arguments into flag values and the positional words returned by parse.
 * The table tests build a new set from loginFlags for every case and then compare either the
 * values read back or the error message. The remaining tests cover state: what a second parse on
 * the same set keeps, and what happens to a flag when a later one claims its name or letter.
 */
#include "cli/flags.hpp"

#include <gtest/gtest.h>

namespace qel::cli {
namespace {

using Args = std::vector<std::string>;

FlagSet loginFlags() {
  FlagSet flags;
  flags.addString("host", 0, "", "Remote host address");
  flags.addString("username", 'u', "", "Remote username");
  // This default and the true of color differ from an empty value, so a test can tell an untouched
  // flag from a cleared one.
  flags.addString("api-version", 0, "v1", "Remote API version");
  flags.addBool("verbose", 'v', false, "talk more");
  flags.addBool("color", 'c', true, "use colours");
  return flags;
}

struct ParseCase {
  Args args;
  std::string host, username, apiVersion;
  bool verbose, color;
  Args positional;
};

TEST(FlagSetTest, ParsesEverySpelling) {
  // In "-vu bob" the switch v takes no value, so scanning goes on to u, which takes the next word.
  // In -ubob and -u=bob the rest of the word is the value, without the equals sign. A string flag
  // takes the next word even if it looks like a flag, so "--host --username" sets host to
  // "--username". A lone "-" is positional, "--" is dropped and makes all that follows positional,
  // and the last of two values wins.
  const ParseCase cases[] = {
      {{}, "", "", "v1", false, true, {}},
      {{"--host", "h", "--username=bob"}, "h", "bob", "v1", false, true, {}},
      {{"-u", "bob", "a"}, "", "bob", "v1", false, true, {"a"}},
      {{"-ubob"}, "", "bob", "v1", false, true, {}},
      {{"-u=bob"}, "", "bob", "v1", false, true, {}},
      {{"-vu", "bob"}, "", "bob", "v1", true, true, {}},
      {{"--verbose", "--color=false", "x"}, "", "", "v1", true, false, {"x"}},
      {{"-v=false", "-c=0"}, "", "", "v1", false, false, {}},
      {{"a", "--host", "h", "b", "--api-version", "v2"}, "h", "", "v2", false, true, {"a", "b"}},
      {{"--host", "--username"}, "--username", "", "v1", false, true, {}},
      {{"--host=", "-", "--", "--verbose", "-u"}, "", "", "v1", false, true, {"-", "--verbose", "-u"}},
      {{"--host", "a", "--host", "b"}, "b", "", "v1", false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FlagSet flags = loginFlags();
    auto positional = flags.parse(c.args);
    ASSERT_TRUE(positional) << positional.error().message();
    EXPECT_EQ(*positional, c.positional);
    EXPECT_EQ(flags.getString("host"), c.host);
    EXPECT_EQ(flags.getString("username"), c.username);
    EXPECT_EQ(flags.getString("api-version"), c.apiVersion);
    EXPECT_EQ(flags.getBool("verbose"), c.verbose);
    EXPECT_EQ(flags.getBool("color"), c.color);
  }
}

TEST(FlagSetTest, RejectsBadFlagsWithTheirSpelling) {
  // Messages quote the flag as typed but without its value, so --x=1 is reported as --x. For
  // grouped letters both the letter and the whole group are given, as in -vx.
  const std::pair<Args, std::string> cases[] = {
      {{"--x"}, "unknown flag: --x"},
      {{"--x=1"}, "unknown flag: --x"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-vx"}, "unknown shorthand flag: 'x' in -vx"},
      {{"--host"}, "flag needs an argument: --host"},
      {{"-u"}, "flag needs an argument: 'u' in -u"},
      {{"--verbose=maybe"}, "invalid argument \"maybe\" for \"--verbose\" flag: expected true or false"},
  };
  for (const auto& [args, message] : cases) {
    FlagSet flags = loginFlags();
    auto result = flags.parse(args);
    ASSERT_FALSE(result) << ::testing::PrintToString(args);
    EXPECT_EQ(result.error().message(), message);
  }
}

TEST(FlagSetTest, ChangedAndResetBetweenParses) {
  FlagSet flags = loginFlags();
  ASSERT_TRUE(flags.parse({"--host", "h"}));
  EXPECT_TRUE(flags.changed("host"));
  EXPECT_FALSE(flags.changed("username"));
  // Each parse starts again from the defaults, so an empty one clears both the value of host and
  // its changed mark.
  ASSERT_TRUE(flags.parse({}));
  EXPECT_FALSE(flags.changed("host"));
  EXPECT_EQ(flags.getString("host"), "");
}

TEST(FlagSetTest, LaterFlagTakesNameAndShorthand) {
  FlagSet flags;
  flags.addBool("help", 'h', false, "help");
  // The letter h moves to host, which then takes x as its value. The older flag stays reachable as
  // --help but has no shorthand left, shown as 0.
  flags.addString("host", 'h', "", "host");
  auto positional = flags.parse({"-h", "x"});
  ASSERT_TRUE(positional);
  EXPECT_EQ(flags.getString("host"), "x");
  EXPECT_FALSE(flags.getBool("help"));
  EXPECT_EQ(flags.find("help")->Shorthand, 0);

  // Reusing a long name replaces the earlier flag, so the count stays at two and help changes from
  // a switch to a string.
  flags.addString("help", 0, "", "own help");
  EXPECT_EQ(flags.all().size(), 2u);
  EXPECT_FALSE(flags.find("help")->IsBool);
}

}  // namespace
}  // namespace qel::cli
