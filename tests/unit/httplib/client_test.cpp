#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "httplib/client.hpp"
#include "support/corvan_server.hpp"
#include "support/scoped_env.hpp"

namespace qel::httplib {
namespace {

using nlohmann::json;
using testing::CorvanServer;
using testing::CorvanServerOptions;
using testsupport::ScopedEnv;

json serverState() {
  return {{"cookie", "sid=abc123"},
          {"accounts", {{{"uid", "alice"}, {"email", "alice@example.com"}, {"token", "tok-secret"}}}},
          {"answers",
           {{{"path", "/page"}, {"status", 404}, {"html", "<html>gone</html>"}},
            {{"path", "/big"}, {"body", std::string(64, 'x')}}}}};
}

Header bearer() { return {"Authorization", "Bearer tok-secret"}; }

TEST(HTTPClient, KeepsCookiesPerClientAndSendsOnlyTheGivenHeaders) {
  CorvanServer server(serverState());
  HTTPClient first;
  HTTPClient second;
  std::string url = server.baseUrl() + "/api/v1/user";

  auto answer = first.Get(url, {bearer()});
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->StatusCode, 200);
  EXPECT_EQ(json::parse(answer->Body)["uid"], "alice");
  ASSERT_TRUE(first.Get(url));
  ASSERT_TRUE(second.Get(url, {bearer()}));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]["cookie"], nullptr);
  EXPECT_EQ(seen[0]["authorization"], "Bearer tok-secret");
  // The second request of the same client carries the cookie but not the old header.
  EXPECT_EQ(seen[1]["cookie"], "sid=abc123");
  EXPECT_EQ(seen[1]["authorization"], nullptr);
  EXPECT_EQ(seen[1]["status"], 403);
  // Another client has its own, empty, cookie store.
  EXPECT_EQ(seen[2]["cookie"], nullptr);
}

TEST(HTTPClient, AnyStatusIsAResponseAndTransportFailuresAreErrors) {
  CorvanServer server(serverState());
  HTTPClient client;
  auto page = client.Get(server.baseUrl() + "/page");
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(page->StatusCode, 404);
  EXPECT_EQ(page->Body, "<html>gone</html>");

  auto refused = client.Get("http://127.0.0.1:1/api/v1/user");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().rfind("Get \"http://127.0.0.1:1/api/v1/user\": ", 0), 0u)
      << refused.error().message();
}

TEST(HTTPClient, RefusesABodyLargerThanTheLimit) {
  CorvanServer server(serverState());
  ClientOptions options;
  options.MaxBodyBytes = 63;
  HTTPClient small(options);
  auto tooLarge = small.Get(server.baseUrl() + "/big");
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message(), "Get \"" + server.baseUrl() + "/big\": response body exceeds 63 bytes");

  options.MaxBodyBytes = 64;
  HTTPClient enough(options);
  auto fits = enough.Get(server.baseUrl() + "/big");
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->Body.size(), 64u);
}

TEST(HTTPClient, IgnoresProxySettingsOfTheEnvironment) {
  CorvanServer server(serverState());
  ScopedEnv http("http_proxy", "http://127.0.0.1:1");
  ScopedEnv all("ALL_PROXY", "http://127.0.0.1:1");
  HTTPClient client;
  auto answer = client.Get(server.baseUrl() + "/page");
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->StatusCode, 404);
}

TEST(HTTPClient, VerifiesCertificatesAndTrustsTheAuthorityNamedBySslCertFile) {
  CorvanServerOptions tls;
  tls.tls = true;
  CorvanServer server(serverState(), tls);
  std::string url = server.baseUrl() + "/api/v1/user";
  {
    ScopedEnv noCa("SSL_CERT_FILE", std::nullopt);
    HTTPClient client;
    auto untrusted = client.Get(url, {bearer()});
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().message().find("certificate"), std::string::npos) << untrusted.error().message();
  }
  ScopedEnv ca("SSL_CERT_FILE", server.caFile());
  HTTPClient client;
  auto trusted = client.Get(url, {bearer()});
  ASSERT_TRUE(trusted) << trusted.error().message();
  EXPECT_EQ(trusted->StatusCode, 200);
  // Over https the cookie store works the same way.
  ASSERT_TRUE(client.Get(url, {bearer()}));
  EXPECT_EQ(server.requests().back()["cookie"], "sid=abc123");
}

TEST(HTTPClient, DebugTraceShowsTheExchangeWithCredentialsMasked) {
  CorvanServer server(serverState());
  auto trace = std::make_shared<platform::BufferStream>();
  ClientOptions options;
  options.Debug = true;
  options.Trace = trace;
  HTTPClient client(options);
  ASSERT_TRUE(client.Get(server.baseUrl() + "/api/v1/user", {bearer()}));
  ASSERT_TRUE(client.Get(server.baseUrl() + "/api/v1/user", {{"Authorization", "Basic YWxpY2U6cHc="}}));

  const std::string& text = trace->data();
  EXPECT_NE(text.find("GET /api/v1/user HTTP/1.1"), std::string::npos) << text;
  EXPECT_NE(text.find("Authorization: Bearer ******"), std::string::npos) << text;
  EXPECT_NE(text.find("Authorization: Basic ******"), std::string::npos) << text;
  EXPECT_NE(text.find("\"uid\": \"alice\""), std::string::npos) << text;
  for (const char* secret : {"tok-secret", "YWxpY2U6cHc=", "abc123"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
  }

  HTTPClient quiet(ClientOptions{false, trace, std::nullopt, size_t{1} << 20});
  size_t before = trace->data().size();
  ASSERT_TRUE(quiet.Get(server.baseUrl() + "/page"));
  EXPECT_EQ(trace->data().size(), before);
}

TEST(OriginOf, SchemeHostAndPortWithTheDefaultPortWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://127.0.0.1:8080/x?y#z", "http://127.0.0.1:8080"},
      {"HTTPS://Corvan.Example.com/api", "https://corvan.example.com:443"},
      {"http://corvan.example.com", "http://corvan.example.com:80"},
      {"https://user:pw@host:8443", "https://host:8443"},
      {"https://[::1]:9000/a", "https://[::1]:9000"},
      {"https://[::1]/a", "https://[::1]:443"},
      {"ftp://host/x", ""},
      {"/relative", ""},
      {"https:///x", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(OriginOf(url), origin) << url;
}

TEST(HTTPClient, FollowsRedirectsUnderItsRuleAndSendsHeadersOnlyToTheFirstOrigin) {
  // One server under two names is two origins: "localhost" is another host than 127.0.0.1.
  // (Under wine every test shares one running server, so a second server is not at hand.)
  CorvanServer first(json{{"answers", {{{"path", "/same"}, {"status", 307}, {"headers", {{"Location", "/page"}}}},
                                       {{"path", "/page"}, {"body", "here"}},
                                       {{"path", "/big"}, {"body", std::string(64, 'x')}},
                                       {{"path", "/loop"}, {"status", 302}, {"headers", {{"Location", "/loop"}}}}}}});
  const std::string otherOrigin = "http://localhost:" + first.portText();
  json state = first.state();
  state["answers"].push_back({{"path", "/away"}, {"status", 302}, {"headers", {{"Location", otherOrigin + "/big"}}}});
  first.setState(state);
  HTTPClient client;
  auto same = client.Get(first.baseUrl() + "/same", {bearer()});
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(same->Body, "here");
  EXPECT_EQ(first.requests().back()["authorization"], "Bearer tok-secret");

  auto away = client.Get(first.baseUrl() + "/away", {bearer()});
  ASSERT_TRUE(away) << away.error().message();
  EXPECT_EQ(away->Body, std::string(64, 'x'));
  EXPECT_EQ(first.requests().back()["path"], "/big");
  EXPECT_EQ(first.requests().back()["authorization"], nullptr);

  auto loop = client.Get(first.baseUrl() + "/loop");
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message().find("more than 10 redirects"), std::string::npos) << loop.error().message();

  // Release traffic: not even a plain http redirect within plain http.
  ClientOptions options;
  options.Redirects = RedirectRule::HttpsOnly;
  HTTPClient strict(options);
  auto refused = strict.Get(first.baseUrl() + "/same");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("release files are only taken from https addresses"), std::string::npos);
}

TEST(HTTPClient, GetAllSendsTheRequestsSideBySideAndAnswersInTheirOrder) {
  // Each of the two answers waits for the other request to arrive: sent one after the
  // other, the first would wait in vain.
  json state = {{"side_by_side", {"/left", "/right"}},
                {"answers",
                 {{{"path", "/left"}, {"body", "left"}},
                  {{"path", "/right"}, {"body", "right"}},
                  {{"path", "/plain"}, {"body", "plain"}},
                  {{"path", "/moved"}, {"status", 302}, {"headers", {{"Location", "/plain"}}}}}}};
  CorvanServer server(state);
  HTTPClient client;
  auto answers = client.GetAll({{server.baseUrl() + "/right", {bearer()}},
                                {server.baseUrl() + "/left", {}},
                                {server.baseUrl() + "/moved", {}},
                                {"http://127.0.0.1:1/unreachable", {}}});
  ASSERT_EQ(answers.size(), 4u);
  for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(answers[i]) << i << ": " << answers[i].error().message();
  EXPECT_EQ(answers[0]->StatusCode, 200);
  EXPECT_EQ(answers[0]->Body, "right");
  EXPECT_EQ(answers[1]->Body, "left");
  // A redirect is followed as a single request's would be.
  EXPECT_EQ(answers[2]->Body, "plain");
  // A request that gets no answer fails alone, with the same report as a single one.
  ASSERT_FALSE(answers[3]);
  EXPECT_THAT(answers[3].error().message(), ::testing::HasSubstr("Get \"http://127.0.0.1:1/unreachable\""));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);  // /right, /left, /moved and /plain
  for (const auto& request : seen) {
    if (request["path"] == "/right") {
      EXPECT_EQ(request["authorization"], "Bearer tok-secret");
    } else if (request["path"] == "/left") {
      EXPECT_EQ(request["authorization"], nullptr);
    }
  }
}

}  // namespace
}  // namespace qel::httplib
