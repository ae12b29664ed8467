// Servers that work against the tool: a redirect from https down to http, a redirect to
// another port that must not receive the session cookie, and an API server that drips its
// answer so slowly that only an overall deadline ends the wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/corvan_server.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

json accounts() { return {{"accounts", {{{"uid", "alice"}, {"password", "pw-alice"}, {"token", "tok-alice"}}}}}; }

// The login's account request at the first server answers with a redirect to target.
void redirectAccountRequest(CorvanServer& server, const std::string& target) {
  server.editState([&](json& state) {
    state["answers"] = {{{"path", "/api/v1/user"}, {"status", 302}, {"headers", {{"Location", target}}}}};
  });
}

ProcessResult login(const QelSandbox& sandbox, const std::string& host, const std::vector<std::string>& env = {}) {
  return sandbox.run("qel", {"login", "--host", host, "-u", "alice", "-p", "tok-alice", "--api-version", "v1"},
                     {.env = env});
}

TEST(HostileServer, AnHttpsRequestIsNeverRedirectedToPlainHttp) {
  CorvanServer secure(accounts(), CorvanServerOptions{true});
  CorvanServer plain(accounts());
  QelSandbox sandbox;
  sandbox.setEnv("SSL_CERT_FILE", secure.caFile());
  redirectAccountRequest(secure, plain.baseUrl() + "/api/v1/user");

  ProcessResult result = login(sandbox, secure.baseUrl());
  EXPECT_NE(result.status, 0) << result;
  EXPECT_THAT(result.out + result.err, HasSubstr("an https request never continues over plain http"));
  EXPECT_TRUE(plain.requests().empty()) << "the plain server was asked";
}

TEST(HostileServer, ASessionCookieAndTheAuthorizationStayWithTheOriginThatSetThem) {
  json state = accounts();
  state["cookie"] = "session=s3ss10n";
  CorvanServer first(state);
  CorvanServer other(accounts());
  QelSandbox sandbox;

  // The first server sets its session cookie on a redirect to another port of the same
  // host: neither the cookie nor the token go along.
  redirectAccountRequest(first, other.baseUrl() + "/api/v1/user");
  (void)login(sandbox, first.baseUrl());
  ASSERT_EQ(first.requests().size(), 1u);
  std::vector<json> seen = other.requests();
  ASSERT_FALSE(seen.empty()) << "the redirect was not followed";
  for (const auto& request : seen) {
    EXPECT_TRUE(request["cookie"].is_null()) << request.dump();
    EXPECT_TRUE(request["authorization"].is_null()) << request.dump();
  }
}

TEST(HostileServer, AnApiServerThatDripsItsAnswerMeetsTheDeadline) {
  CorvanServer server(accounts());
  QelSandbox sandbox;
  server.editState([](json& state) {
    // A valid-looking answer of 400 bytes at 4 bytes a second: never silent, never done.
    state["answers"] = {{{"path", "/api/v1/user"}, {"body", std::string(400, ' ')}, {"drip", 4}}};
  });
  ProcessResult result = login(sandbox, server.baseUrl(), {"QEL_API_DEADLINE=2"});
  EXPECT_NE(result.status, 0) << result;
  EXPECT_THAT(result.out + result.err, HasSubstr("no complete answer within 2 s"));
}

}  // namespace
}  // namespace qel::testing
