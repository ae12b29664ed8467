/*
 * Checks how git's NUL-separated configuration listing becomes entries, and how those entries
 * become a list of remotes. A helper joins fields into such a listing, and the parser takes them
 * in threes: scope, origin, then key and value together. The remotes are drawn from parsed
 * entries, so a parser fault can show up in both tests.
 */
#include "git/config_listing.hpp"

#include <gtest/gtest.h>

namespace qel::git {
namespace {

std::string z(std::initializer_list<std::string> fields) {
  std::string out;
  for (const auto& f : fields) {
    out += f;
    // The NUL is added as a character and closes the last field too; written inside a literal it
    // would cut the text short.
    out += '\0';
  }
  return out;
}

// The first line feed of the third field ends the key; later ones belong to the value. "e.f" has
// none and gets an empty value. The "file:" prefix is taken off the origin, while "command line:"
// stays whole.
TEST(ConfigListingZ, ParsesScopesOriginsKeysAndMultiLineValues) {
  std::string listing = z({"system", "file:/etc/gitconfig", "credential.helper\nstore", "global",
                           "file:/home/u/.gitconfig", "a.b\nline one\nline two", "local", "file:.git/config",
                           "e.f", "command", "command line:", "x.y\nv=w"});
  auto entries = parseConfigListingZ(listing);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Scope, "system");
  EXPECT_EQ(entries[0].Source, "/etc/gitconfig");
  EXPECT_EQ(entries[0].Key, "credential.helper");
  EXPECT_EQ(entries[0].Value, "store");
  EXPECT_EQ(entries[1].Value, "line one\nline two");
  EXPECT_EQ(entries[2].Key, "e.f");
  EXPECT_EQ(entries[2].Value, "");
  EXPECT_EQ(entries[3].Source, "command line:");
  EXPECT_EQ(entries[3].Value, "v=w");
  EXPECT_TRUE(parseConfigListingZ("").empty());
}

// alpha has only a fetch key and still counts as a remote. An empty url reads as no url, and
// remote.pushdefault names no remote.
TEST(ConfigListingZ, RemotesAreSortedWithTheirLastUrl) {
  auto entries = parseConfigListingZ(z({"local", "file:.git/config", "remote.zed.url\nhttps://a/b/z.git", "local",
                                        "file:.git/config", "remote.alpha.fetch\n+refs/heads/*", "local",
                                        "file:.git/config", "remote.zed.url\nhttps://a/b/last.git", "local",
                                        "file:.git/config", "remote.empty.url\n", "local", "file:.git/config",
                                        "remote.pushdefault\nzed"}));
  auto remotes = remotesFromListing(entries);
  ASSERT_EQ(remotes.size(), 3u);
  EXPECT_EQ(remotes[0].name, "alpha");
  EXPECT_FALSE(remotes[0].url);
  EXPECT_EQ(remotes[1].name, "empty");
  EXPECT_FALSE(remotes[1].url);
  EXPECT_EQ(remotes[2].name, "zed");
  EXPECT_EQ(remotes[2].url, "https://a/b/last.git");
}

}  // namespace
}  // namespace qel::git
