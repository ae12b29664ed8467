// Which host, port and transport git talks to for an address, and which configured server
// that is.
#include <gtest/gtest.h>

#include "git/url.hpp"

namespace qel::git {
namespace {

TEST(NetworkEndpoint, ReadsTheAddressAsGitDoes) {
  struct Case {
    std::string address;
    std::optional<Endpoint> endpoint;
  };
  auto at = [](std::string protocol, std::string host, std::string port = {}) {
    return std::optional<Endpoint>(Endpoint{std::move(protocol), std::move(host), std::move(port)});
  };
  const std::vector<Case> cases = {
      {"http://srv/g/r.git", at("http", "srv")},
      {"https://u:p@srv:8443/g/r.git", at("https", "srv", "8443")},
      {"https://srv:8443", at("https", "srv", "8443")},
      {"http://srv?x=1", at("http", "srv")},
      {"http://[::1]:8080/g/r.git", at("http", "::1", "8080")},
      {"ssh://git@srv:2222/g/r.git", at("ssh", "srv", "2222")},
      {"git+ssh://srv/g/r.git", at("ssh", "srv")},
      {"ssh+git://srv/g/r.git", at("ssh", "srv")},
      {"git@srv:g/r.git", at("ssh", "srv")},
      {"srv:g/r.git", at("ssh", "srv")},
      {"[git@srv:2222]:g/r.git", at("ssh", "srv", "2222")},
      {"https::https://srv/g/r.git", at("https", "srv")},
      // Paths, file:// URLs, git:// and remote helpers never reach a Corvan server.
      {"/abs/b.git", std::nullopt},
      {"../b.git", std::nullopt},
      {"b.git", std::nullopt},
      {"srv/g/r.git", std::nullopt},
      {"./srv:g/r.git", std::nullopt},
      {"file:///abs/b.git", std::nullopt},
      {"file://srv/g/r.git", std::nullopt},
      {"git://srv/g/r.git", std::nullopt},
      {"HTTP://srv/g/r.git", std::nullopt},
      {"ftp://srv/g/r.git", std::nullopt},
      {"ext::ssh srv", std::nullopt},
      {"fake::https://srv/g/r.git", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<Endpoint> endpoint = NetworkEndpoint(c.address);
    ASSERT_EQ(endpoint.has_value(), c.endpoint.has_value()) << c.address;
    if (!endpoint) continue;
    EXPECT_EQ(endpoint->Protocol, c.endpoint->Protocol) << c.address;
    EXPECT_EQ(endpoint->Host, c.endpoint->Host) << c.address;
    EXPECT_EQ(endpoint->Port, c.endpoint->Port) << c.address;
  }
}

TEST(ConfiguredServerOf, ProtocolHostAndPortMustBeTheServers) {
  const std::vector<config::RemoteConfig> servers = {
      {"srv", "41749", "http", "alice", "", "", {}},
      {"tls.example", "", "https", "bob", "", "", {}},
  };
  struct Case {
    std::string address;
    std::string user;  // the chosen server's user, empty for none
  };
  const std::vector<Case> cases = {
      {"http://srv:41749/g/r.git", "alice"},
      {"http://srv:041749/g/r.git", "alice"},
      {"http://srv/g/r.git", ""},
      {"http://srv:80/g/r.git", ""},
      {"https://srv:41749/g/r.git", ""},
      {"git@srv:g/r.git", "alice"},
      {"ssh://srv:2222/g/r.git", "alice"},
      {"https://tls.example/g/r.git", "bob"},
      {"https://tls.example:443/g/r.git", "bob"},
      {"http://tls.example/g/r.git", ""},
      {"https://tls.example:8443/g/r.git", ""},
      {"https://TLS.example/g/r.git", "bob"},  // a host name in any letter case
      {"/srv/g/r.git", ""},
      {"file://srv/g/r.git", ""},
  };
  for (const auto& c : cases) {
    const config::RemoteConfig* server = ConfiguredServerOf(servers, c.address);
    EXPECT_EQ(server == nullptr ? std::string() : server->Username, c.user) << c.address;
  }
}

TEST(UnreadableServerUrl, SaysWhatIsWrongWithoutThePattern) {
  const config::RemoteConfig server{"srv", "41749", "http", "alice", "", "", {}};
  const std::string words = unreadableServerUrl("origin", "http://u:s3cret@srv:41749/r", server);
  EXPECT_EQ(words,
            "for remote origin: http://u:******@srv:41749/r is on the configured server srv:41749 but is not "
            "a repository URL qel can read: its path should end in <group>/<name>.git");
}

}  // namespace
}  // namespace qel::git
