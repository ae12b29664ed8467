// The derived values of a server entry, the version table and replacing server entries.
#include <gtest/gtest.h>

#include "config/config.hpp"

namespace qel::config {
namespace {

TEST(RemoteConfigTest, DerivedValues) {
  struct Case {
    RemoteConfig remote;
    std::string key;
    std::string version;
    std::string basePath;
  };
  // Only the exact "https" defaults to port 443; "HTTPS", "ssh" and an empty protocol all get 80,
  // and a port that is set wins over both. An empty version reads as v1. An unknown one such as
  // "v3" or "V2" is returned as it stands, but its base path falls back to /api/v1.
  const std::vector<Case> cases = {
      {{"h", "", "https", "", "", "", {}}, "h:443", "v1", "/api/v1"},
      {{"h", "", "HTTPS", "", "", "v2", {}}, "h:80", "v2", "/api/v2"},
      {{"h", "", "http", "", "", "v1", {}}, "h:80", "v1", "/api/v1"},
      {{"h", "", "ssh", "", "", "v3", {}}, "h:80", "v3", "/api/v1"},
      {{"h", "8443", "https", "", "", "V2", {}}, "h:8443", "V2", "/api/v1"},
      {{"", "", "", "", "", "", {}}, ":80", "v1", "/api/v1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.remote.UniqueKey(), c.key);
    EXPECT_EQ(c.remote.GetApiVersion(), c.version);
    EXPECT_EQ(c.remote.APIBasePath(), c.basePath);
    EXPECT_EQ(c.remote.APIBaseDisplay(), c.key + c.basePath);
  }
}

TEST(RemoteConfigTest, IsSameHost) {
  const RemoteConfig defaultPort{"Corvan.example", "", "https", "", "", "", {}};
  const RemoteConfig ownPort{"Corvan.example", "8443", "https", "", "", "", {}};
  struct Case {
    // Held by reference, so the entries must be declared before the table and outlive it.
    const RemoteConfig& remote;
    std::string text;
    bool same;
  };
  // A text without a port matches whatever port the entry has. With a port it must equal the
  // entry's key: ownPort is Corvan.example:8443, so ":443" fails. Letter case counts here, and an
  // empty text matches nothing.
  const std::vector<Case> cases = {
      {defaultPort, "Corvan.example", true},      {ownPort, "Corvan.example", true},
      {defaultPort, "corvan.example", false},     {defaultPort, "Corvan.example:443", true},
      {ownPort, "Corvan.example:443", false},     {ownPort, "Corvan.example:8443", true},
      {defaultPort, "Corvan.example:80", false},  {defaultPort, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.remote.IsSameHost(c.text), c.same) << c.text;
}

TEST(RemoteConfigTest, ServesOnlyItsOwnProtocolHostAndPort) {
  const RemoteConfig http{"h", "41749", "http", "", "", "", {}};
  const RemoteConfig https{"h", "", "https", "", "", "", {}};
  const RemoteConfig plain{"h", "", "http", "", "", "", {}};
  struct Case {
    const RemoteConfig& remote;
    std::string protocol, host, port;
    bool serves;
  };
  // A missing port means the protocol's default and not the entry's own port, so http on 41749
  // does not serve "h" without a port. Unlike IsSameHost, the host is compared without regard to
  // case, and "041749" equals 41749.
  const std::vector<Case> cases = {
      {http, "http", "h", "41749", true},     {http, "http", "h", "", false},
      {http, "http", "h", "80", false},       {http, "https", "h", "41749", false},
      {http, "http", "H", "41749", true},    {http, "http", "h", "041749", true},
      {https, "https", "h", "", true},        {https, "https", "h", "443", true},
      {https, "https", "h", "8443", false},   {https, "http", "h", "", false},
      {https, "http", "h", "443", false},     {plain, "http", "h", "", true},
      {plain, "http", "h", "80", true},       {plain, "https", "h", "", false},
      {plain, "ftp", "h", "80", false},       {plain, "", "h", "", false},
      // ssh has a port of its own: the host decides.
      {http, "ssh", "h", "", true},           {https, "ssh", "h", "2222", true},
      {http, "ssh", "other", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.remote.Serves(c.protocol, c.host, c.port), c.serves)
        << c.remote.UniqueKey() << " " << c.protocol << "://" << c.host << ":" << c.port;
  }
  const RemoteConfig nameless{"", "", "http", "", "", "", {}};
  // An empty host never matches, not even an empty host in the request.
  EXPECT_FALSE(nameless.Serves("http", "", ""));
  const std::vector<RemoteConfig> servers = {plain, https};
  // The result points into the given vector and is no copy, so it must not outlive the vector. For
  // https on port 80, the first entry fails on the protocol and the second on the port, which
  // leaves nullptr.
  EXPECT_EQ(ServerFor(servers, "https", "h", ""), &servers[1]);
  EXPECT_EQ(ServerFor(servers, "https", "h", "80"), nullptr);
}

TEST(RemoteConfigTest, VersionTable) {
  // Both are compared whole, so a version added to the table must be added here too.
  EXPECT_EQ(VersionTable(), (std::map<std::string, std::string>{{"v1", "/api/v1"}, {"v2", "/api/v2"}}));
  EXPECT_EQ(VersionNames(), (std::vector<std::string>{"v1", "v2"}));
}

TEST(UpdateRemoteTest, ReplacesOnlyTheFirstEntryWithTheSameKey) {
  Config config;
  // The first two entries share the key h:443, one through the https default and one through its
  // own port. The protocol is not part of the key.
  config.Remotes = {
      {"h", "", "https", "first", "", "", {}},
      {"h", "443", "http", "second", "", "", {}},
      {"other", "", "http", "third", "", "", {}},
  };
  platform::BufferStream out;
  config.UpdateRemote({"h", "443", "https", "new", "pw", "v2", {}}, out);
  EXPECT_EQ(out.data(), "update remote h:443\n");
  ASSERT_EQ(config.Remotes.size(), 3u);
  EXPECT_EQ(config.Remotes[0], (RemoteConfig{"h", "443", "https", "new", "pw", "v2", {}}));
  EXPECT_EQ(config.Remotes[1].Username, "second");
  EXPECT_EQ(config.Remotes[2].Username, "third");

  platform::BufferStream quiet;
  // No entry has the key h:8443, so the new one is appended and nothing is printed.
  config.UpdateRemote({"h", "8443", "https", "fourth", "", "", {}}, quiet);
  EXPECT_EQ(quiet.data(), "");
  ASSERT_EQ(config.Remotes.size(), 4u);
  EXPECT_EQ(config.Remotes[3].Username, "fourth");
}

}  // namespace
}  // namespace qel::config
