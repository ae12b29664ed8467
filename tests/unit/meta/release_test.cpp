/*
 * Tests how the newest release is looked up, from parsing the server's one-line answer to asking a
 * local HTTPS server for it. QEL_RELEASE_SERVER selects the server, and both the version request
 * and the download address are built on it. ScopedEnv sets such variables for one scope, so each
 * block has to keep its objects alive for as long as it calls the functions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "meta/build_info.hpp"
#include "meta/release.hpp"
#include "support/corvan_server.hpp"
#include "support/scoped_env.hpp"

namespace qel::meta {
namespace {

using testing::CorvanServer;
using testing::CorvanServerOptions;
using testsupport::ScopedEnv;

// The flag is set only when the split gives exactly two pieces. "v0.5.0  required" splits into
// "v0.5.0", "" and "required", three pieces, so its flag is lost. A lone "v" passes, since only
// the first letter is checked here and not the version's form.
TEST(ParseLatestVersion, SplitsAtEverySingleBlankAndTrimsNothing) {
  struct Case {
    std::string body;
    std::string version;
    std::string flag;
  };
  const Case cases[] = {
      {"v0.5.0", "v0.5.0", ""},
      {"v0.5.0 required", "v0.5.0", "required"},
      {"v0.5.0 beta extra", "v0.5.0", ""},  // three pieces: no flag
      {"v0.5.0\n", "v0.5.0\n", ""},
      {"v0.5.0 required\n", "v0.5.0", "required\n"},
      {"v0.5.0  required", "v0.5.0", ""},   // two blanks make three pieces
      {"v", "v", ""},
      {"v0.5.0 ", "v0.5.0", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parseLatestVersion(c.body);
    ASSERT_TRUE(parsed) << c.body;
    EXPECT_EQ(parsed->Version, c.version) << c.body;
    EXPECT_EQ(parsed->Flag, c.flag) << c.body;
  }
  for (const char* bad : {"", "0.5.0", " v0.5.0", "<html>"}) {
    auto parsed = parseLatestVersion(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), "invalid latest version");
  }
}

TEST(ReleaseServer, TakesTheEnvironmentOverrideAndRefusesAnythingButHttps) {
  {
    ScopedEnv unset("QEL_RELEASE_SERVER", std::nullopt);
    auto built = ReleaseServer();
    ASSERT_TRUE(built) << built.error().message();
    EXPECT_EQ(built->rfind("https://", 0), 0u);
  }
  {
    ScopedEnv mirror("QEL_RELEASE_SERVER", "https://mirror.example.com:8443/base/");
    // The closing slash is removed, which keeps DownloadURL from producing "base//qel" when it
    // adds its own.
    EXPECT_EQ(ReleaseServer().value_or(""), "https://mirror.example.com:8443/base");
    auto url = DownloadURL("v0.5.0");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "https://mirror.example.com:8443/base/qel/v0.5.0/" + ReleaseOS() + "/" + ReleaseArch() + "/" +
                        platform::exeName("qel-installer"));
  }
  // The last two use the right scheme but name no host, and they are refused as well.
  for (const char* refused : {"http://mirror.example.com", "ftp://x", "mirror.example.com", "https://", "https:///x"}) {
    ScopedEnv mirror("QEL_RELEASE_SERVER", refused);
    auto server = ReleaseServer();
    ASSERT_FALSE(server) << refused;
    EXPECT_NE(server.error().message().find("https"), std::string::npos);
    // Neither function falls back to a built-in server when the override is refused; the failure
    // is passed on.
    EXPECT_FALSE(GetLatestVersion()) << refused;
    EXPECT_FALSE(DownloadURL("v1.0.0")) << refused;
  }
}

TEST(ReleaseServer, PlatformWordsComeFromTheBuild) {
  EXPECT_EQ(ReleaseOS() + "/" + ReleaseArch(), Platform);
#ifdef _WIN32
  EXPECT_EQ(ReleaseOS(), "windows");
#else
  EXPECT_NE(ReleaseOS(), "windows");
#endif
}

TEST(GetLatestVersion, AsksTheReleaseServerOverVerifiedHttps) {
  CorvanServer server({{"release", {{"latest", "v0.5.0 required"}}}}, CorvanServerOptions{true});
  // The server's certificate comes from its own authority, so the client accepts it only while
  // SSL_CERT_FILE names that authority's file.
  ScopedEnv ca("SSL_CERT_FILE", server.caFile());
  ScopedEnv mirror("QEL_RELEASE_SERVER", server.baseUrl());

  auto latest = GetLatestVersion();
  ASSERT_TRUE(latest) << latest.error().message();
  EXPECT_EQ(latest->Version, "v0.5.0");
  EXPECT_EQ(latest->Flag, "required");
  EXPECT_EQ(LatestVersionText(), std::optional<std::string>("v0.5.0"));

  auto seen = server.requests();
  // GetLatestVersion and LatestVersionText each send a request of their own; no answer is kept
  // between them.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_EQ(seen[0]["path"], "/qel/release/latest");
  // The lookup must go out without credentials.
  EXPECT_EQ(seen[0]["authorization"], nullptr);
  std::string query = seen[0]["query"];
  ASSERT_EQ(query.rfind("t=", 0), 0u) << query;
  // The two characters skipped are "t=". The rest has to start with a number, or stoll throws and
  // the test fails.
  EXPECT_GT(std::stoll(query.substr(2)), 1700000000LL);
}

TEST(GetLatestVersion, FailsWithoutATrustedCertificateOrAnAnswer) {
  CorvanServer server({{"release", {{"latest", "v0.5.0"}}}}, CorvanServerOptions{true});
  ScopedEnv mirror("QEL_RELEASE_SERVER", server.baseUrl());
  {
    // The throwaway authority is not trusted: the certificate check fails.
    ScopedEnv ca("SSL_CERT_FILE", std::nullopt);
    EXPECT_FALSE(GetLatestVersion());
    EXPECT_EQ(LatestVersionText(), std::nullopt);
  }
  // Trust is restored first, so the failure below can only come from the answer itself and not
  // from the certificate check.
  ScopedEnv ca("SSL_CERT_FILE", server.caFile());
  server.editState([](nlohmann::json& state) { state["release"] = nlohmann::json::object(); });
  auto page = GetLatestVersion();  // a 404 page does not begin with "v"
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().message(), "invalid latest version");
}

}  // namespace
}  // namespace qel::meta
