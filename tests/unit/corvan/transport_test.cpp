/*
 * Checks what happens beneath the API calls, on the connection itself: TLS with a private
 * certificate authority, and the trace that a debug endpoint writes to standard error. The first
 * test starts its own TLS server, while the trace test uses the suite's shared plain one. Both run
 * version 1 and version 2 clients, since each sends its credentials in a different form.
 */
#include <gtest/gtest.h>

#include "corvan/client.hpp"
#include "server_fixture.hpp"
#include "support/corvan_server.hpp"
#include "support/scoped_env.hpp"

namespace qel::corvan {
namespace {

TEST(Transport, BothVersionsWorkOverHttpsWithAPrivateAuthority) {
  testing::CorvanServerOptions options;
  options.tls = true;
  testing::CorvanServer server(serverState(), options);
  httplib::HTTPServer endpoint{"https", server.host(), server.portText(), "", "", false};

  // This has to run before SSL_CERT_FILE is set: it shows that the test authority is not accepted
  // by default, so the successes below really come from the variable.
  auto untrusted = NewWithVersion(endpoint, "v1")->WithToken("tok-alice")->GetAccount();
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().message().find("certificate"), std::string::npos) << untrusted.error().message();

  testsupport::ScopedEnv ca("SSL_CERT_FILE", server.caFile());
  auto v1 = NewWithVersion(endpoint, "v1")->WithToken("tok-alice")->GetAccount();
  ASSERT_TRUE(v1) << v1.error().message();
  EXPECT_EQ(v1->Uid, "alice");
  auto v2 = NewWithVersion(endpoint, "v2")->WithToken("alice:pw-alice")->GetRepoAdvancedSettings("42/demo", "feature/x");
  ASSERT_TRUE(v2) << v2.error().message();
  EXPECT_EQ(v2->CommitLimitTotalLines, 100);
}

using Trace = ServerTest;

TEST_F(Trace, DebugEndpointsTraceOnStandardErrorWithoutSecrets) {
  ::testing::internal::CaptureStderr();
  // The account is asked for twice because the first answer sets a cookie and the second request
  // sends it back. The session value thus passes in both directions and must be hidden in both.
  auto v1 = NewWithVersion(endpoint(true), "v1")->WithToken("tok-alice");
  (void)v1->GetAccount();
  (void)v1->GetAccount();
  auto v2 = NewWithVersion(endpoint(true), "v2")->WithToken("alice:pw-alice");
  (void)v2->GetRepoRules("42/demo", "main");
  auto quiet = NewWithVersion(endpoint(false), "v1")->WithToken("tok-alice");
  (void)quiet->GetRepoBaseSettings("space/demo");
  std::string trace = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(trace.find("GET /api/v1/user HTTP/1.1"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Authorization: Bearer ******"), std::string::npos) << trace;
  // The 7 in this path comes from the repository look-up that GetRepoRules makes first, so both
  // requests of the call are traced.
  EXPECT_NE(trace.find("GET /api/v2/qel/repos/7/settings/advanced?branchName=main HTTP/1.1"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Authorization: Basic ******"), std::string::npos) << trace;
  // Answer bodies are traced as well, not just the request lines and headers.
  EXPECT_NE(trace.find("\"defaultBranch\": \"develop\""), std::string::npos) << trace;
  // Nothing of the non-debug client.
  EXPECT_EQ(trace.find("/api/v1/repos/"), std::string::npos) << trace;
  for (const char* secret : {"tok-alice", "pw-alice", "YWhoA6G7jTodIPkdK3Q=", "s3ss10n"}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in\n" << trace;
  }
}

}  // namespace
}  // namespace qel::corvan
