/*
 * Drives a version 2 client, which differs from version 1 in three ways checked here. It sends
 * Basic credentials made from the token, unwraps each payload from an envelope, and needs two
 * requests for a branch: a look-up by space and repository name gives a number, and the number
 * goes into the path of the settings request. An error in the first step comes back with a prefix
 * naming that step. The tests use canned answers to break one step at a time.
 */
#include <gtest/gtest.h>

#include "platform/protect_text.hpp"
#include "server_fixture.hpp"
#include "support/log_capture.hpp"

namespace qel::corvan {
namespace {

using nlohmann::json;
using V2Client = ServerTest;

// Each call makes a new client, so tests that follow several requests of one client keep the
// result in a variable.
std::unique_ptr<Client> v2(const httplib::HTTPServer& endpoint, const std::string& token = "alice:pw-alice") {
  return NewWithVersion(endpoint, "v2")->WithToken(token);
}

// Builds the Authorization header the server should have seen for a user and password joined by a
// colon.
std::string basic(const std::string& credentials) { return "Basic " + platform::protect::base64Encode(credentials); }

// Wraps a payload the way the server does. Passing nullptr gives an envelope whose data key is
// present but null.
json envelope(json data) { return {{"code", "0"}, {"message", "ok"}, {"traceID", "t-1"}, {"data", std::move(data)}}; }

TEST_F(V2Client, ReadsTheAccountAsNeverBlockedAndWithoutId) {
  auto account = v2(endpoint())->GetAccount();
  ASSERT_TRUE(account) << account.error().message();
  EXPECT_EQ(account->Uid, "alice");
  EXPECT_EQ(account->Email, "alice@example.com");
  // This version's answer has no account number, so the field stays at its default.
  EXPECT_EQ(account->Id, 0);

  // bob is blocked, which version 2 cannot tell.
  auto bob = v2(endpoint(), "bob:pw-bob")->GetAccount();
  ASSERT_TRUE(bob) << bob.error().message();
  EXPECT_FALSE(bob->Blocked);

  auto seen = server().requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["path"], "/api/v2/qel/user");
  EXPECT_EQ(seen[0]["authorization"], basic("alice:pw-alice"));
}

TEST_F(V2Client, TokenSplitsAtTheFirstColonOrBelongsToTheUserGit) {
  struct Case {
    std::string token, credentials;
  };
  // A colon splits the token only if a user name stands before it. For ":pw-alice" the colon is at
  // position 0, so the whole token becomes git's password and the credentials are "git::pw-alice".
  // "alice:" does split, with an empty password, and later colons belong to the password.
  const Case cases[] = {
      {"alice:pw-alice", "alice:pw-alice"},
      {"alice:pw:with:colons", "alice:pw:with:colons"},
      {"tok-alice", "git:tok-alice"},
      {":pw-alice", "git::pw-alice"},
      {"alice:", "alice:"},
  };
  for (const auto& c : cases) {
    // Each case then finds exactly its own request at index 0.
    server().clearRequests();
    (void)v2(endpoint(), c.token)->GetAccount();
    auto seen = server().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["authorization"], basic(c.credentials)) << c.token;
  }
  // The server takes a token as the password of git.
  auto account = v2(endpoint(), "tok-alice")->GetAccount();
  ASSERT_TRUE(account) << account.error().message();
  EXPECT_EQ(account->Uid, "alice");
}

TEST_F(V2Client, LogsTheTokenWithThePasswordMasked) {
  // The capture has to exist before WithToken is called, because that call writes the line itself;
  // no request is sent in this test.
  testsupport::LogCapture log;
  auto root = NewWithVersion(endpoint(), "v2");
  (void)root->WithToken("alice:pw-alice");
  (void)root->WithToken("tok-alice");
  EXPECT_NE(log.text().find("DEBU v2Client.WithToken: alice:******\n"), std::string::npos) << log.text();
  // A token without a colon has no user name to show, so all of it is masked.
  EXPECT_NE(log.text().find("DEBU v2Client.WithToken: ******\n"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("pw-alice"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("tok-alice"), std::string::npos) << log.text();
}

TEST_F(V2Client, FindsTheRepositoryBySpaceAndNameThenAsksForTheBranch) {
  auto client = v2(endpoint());
  auto base = client->GetRepoBaseSettings("42/demo");
  ASSERT_TRUE(base) << base.error().message();
  EXPECT_EQ(base->DefaultBranch, "develop");
  // The server knows this repository as number 7, but the base settings of this version carry only
  // the default branch.
  EXPECT_EQ(base->ID, 0);

  // Only the first two parts of the reference count; what follows the second slash is dropped.
  auto advanced = client->GetRepoAdvancedSettings("42/demo/ignored", "feature/x");
  ASSERT_TRUE(advanced) << advanced.error().message();
  // A line limit is enabled when its number is above zero: commitLine 100 enables this one, and
  // pushLine 0 leaves the push limit off.
  EXPECT_TRUE(advanced->CommitLimitEnabled);
  EXPECT_EQ(advanced->CommitLimitTotalLines, 100);
  EXPECT_FALSE(advanced->PushLimitEnabled);
  EXPECT_EQ(advanced->PushLimitTotalLines, 0);
  EXPECT_TRUE(advanced->PlFlowEnabled);
  // This comes from ppmCreateUser. The similar key createUser, which holds "zed", must not end up
  // here.
  EXPECT_EQ(advanced->PpmCreateUsers, std::vector<std::string>{"alice"});
  EXPECT_EQ(advanced->PpmHandleUsers, std::vector<std::string>{"dave"});
  EXPECT_EQ(advanced->CommitLimitAddLines, 0);

  // main has no entry of its own, so the "*" entry answers with pushLine 30 and forceReview 2.
  auto other = client->GetRepoAdvancedSettings("42/demo", "main");
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_TRUE(other->PushLimitEnabled);
  EXPECT_EQ(other->PushLimitTotalLines, 30);
  EXPECT_FALSE(other->PlFlowEnabled);  // forceReview 2 is not 1

  auto seen = server().requests();
  // One request for the base settings and two for each of the two settings calls. The client does
  // not keep the repository's number, so each call looks it up again.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0]["path"], "/api/v2/qel/spaces/42");
  EXPECT_EQ(seen[0]["query"], "repoName=demo");
  EXPECT_EQ(seen[2]["path"], "/api/v2/qel/repos/7/settings/advanced");
  EXPECT_EQ(seen[2]["query"], "branchName=feature%2Fx");
  for (const auto& request : seen) EXPECT_EQ(request["authorization"], basic("alice:pw-alice"));
}

// The flag is true only for forceReview 1, which feature/x has. The value 2 that main gets does
// not count, and the rule list stays empty because this version has no rules to give.
TEST_F(V2Client, RulesAreOnlyTheForcedReviewFlag) {
  auto client = v2(endpoint());
  auto forced = client->GetRepoRules("42/demo", "feature/x");
  ASSERT_TRUE(forced) << forced.error().message();
  EXPECT_TRUE(forced->ForceReview);
  EXPECT_TRUE(forced->Rules.empty());
  auto notForced = client->GetRepoRules("42/demo", "main");
  ASSERT_TRUE(notForced) << notForced.error().message();
  EXPECT_FALSE(notForced->ForceReview);
}

TEST_F(V2Client, AReferenceWithoutSlashFailsBeforeAnyRequest) {
  auto client = v2(endpoint());
  const std::string message = "invalid repoRef format, expected spaceID/repoName";
  // The base settings are the look-up itself and return its error unchanged. The two calls below
  // make the look-up as a first step and add their prefix.
  EXPECT_EQ(client->GetRepoBaseSettings("demo").error().message(), message);
  EXPECT_EQ(client->GetRepoAdvancedSettings("", "main").error().message(), "failed to fetch repo info: " + message);
  EXPECT_EQ(client->GetRepoRules("demo", "main").error().message(), "failed to fetch repo info: " + message);
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(V2Client, StatusRules) {
  auto denied = v2(endpoint(), "alice:wrong")->GetAccount();
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message(), "access denied");

  auto forbidden = v2(endpoint(), "alice:wrong")->GetRepoBaseSettings("42/demo");
  EXPECT_EQ(forbidden.error().message(), "code: 403: unexpect status code");

  auto missing = v2(endpoint())->GetRepoAdvancedSettings("42/none", "main");
  EXPECT_EQ(missing.error().message(), "failed to fetch repo info: code: 404: unexpect status code");

  answer({{"path", "/api/v2/qel/user"}, {"status", 404}, {"html", "<html>Not Found</html>"}});
  // The status is checked before the body is decoded, so the HTML page causes no syntax error.
  // Version 1 does it the other way round for its repository calls.
  EXPECT_EQ(v2(endpoint())->GetAccount().error().message(), "code: 404: unexpect status code");
}

TEST_F(V2Client, NullPayloadsAreReportedPerCall) {
  answer({{"path", "/api/v2/qel/user"}, {"json", envelope(nullptr)}});
  // This envelope has no data key at all, which must be reported just like a null one.
  answer({{"path", "/api/v2/qel/spaces/42"}, {"json", json{{"code", "0"}}}});
  answer({{"path", "/api/v2/qel/repos/8/settings/advanced"}, {"json", envelope(nullptr)}});
  // The look-up in space 43 succeeds and gives number 8, which leads to the null settings above.
  // Only the second step fails, so the message has no look-up prefix.
  answer({{"path", "/api/v2/qel/spaces/43"}, {"json", envelope({{"id", 8}})}});
  auto client = v2(endpoint());
  EXPECT_EQ(client->GetAccount().error().message(), "user data is nil");
  EXPECT_EQ(client->GetRepoBaseSettings("42/demo").error().message(), "repo data is nil");
  EXPECT_EQ(client->GetRepoRules("42/demo", "main").error().message(), "failed to fetch repo info: repo data is nil");
  EXPECT_EQ(client->GetRepoAdvancedSettings("43/demo", "main").error().message(), "permission data is nil");
}

TEST_F(V2Client, PayloadsThatDoNotDecode) {
  answer({{"path", "/api/v2/qel/user"}, {"body", "<html>ok</html>"}});
  answer({{"path", "/api/v2/qel/spaces/42"}, {"json", envelope("demo")}});
  answer({{"path", "/api/v2/qel/spaces/43"}, {"json", envelope({{"id", 9}})}});
  answer({{"path", "/api/v2/qel/repos/9/settings/advanced"}, {"json", envelope({{"pushLine", "many"}})}});
  auto client = v2(endpoint());
  // Only the start is compared, since the rest is the JSON parser's own text.
  EXPECT_EQ(client->GetAccount().error().message().rfind("failed to parse API response: ", 0), 0u);
  EXPECT_EQ(client->GetRepoBaseSettings("42/demo").error().message(),
            "failed to parse repo data: json: cannot unmarshal string into value of type Repo");
  EXPECT_EQ(client->GetRepoAdvancedSettings("43/demo", "main").error().message(),
            "failed to parse permission data: json: cannot unmarshal string into field "
            "BranchPermissionResult.pushLine of type int64");

  // The reset drops the HTML answer queued for the same path, so that the next one is used. The
  // client is kept and goes on working.
  server().setState(serverState());
  answer({{"path", "/api/v2/qel/user"}, {"json", envelope({{"user", 5}})}});
  EXPECT_EQ(client->GetAccount().error().message(),
            "failed to parse account data: json: cannot unmarshal number 5 into field AccountData.user of type User");
}

TEST_F(V2Client, AnEnvelopeReportingFailureWithStatus200IsStillDecoded) {
  answer({{"path", "/api/v2/qel/user"},
          {"json", json{{"code", "500"}, {"message", "broken"}, {"data", {{"user", {{"account", "alice"}}}}}}}});
  // The envelope's code and message are not consulted: the HTTP status decides, and the payload is
  // used if it decodes.
  auto account = v2(endpoint())->GetAccount();
  ASSERT_TRUE(account) << account.error().message();
  EXPECT_EQ(account->Uid, "alice");
}

TEST_F(V2Client, RepositoryNumbersPassThroughDoublePrecision) {
  // 2^53 + 1 cannot be held by a double: the request names 2^53.
  answer({{"path", "/api/v2/qel/spaces/44"}, {"json", envelope({{"id", 9007199254740993ULL}})}});
  // This answer is tied to the rounded number. If the client kept the exact ...993, it would ask
  // for another path and never get pushLine 5.
  answer({{"path", "/api/v2/qel/repos/9007199254740992/settings/advanced"}, {"json", envelope({{"pushLine", 5}})}});
  auto advanced = v2(endpoint())->GetRepoAdvancedSettings("44/big", "main");
  ASSERT_TRUE(advanced) << advanced.error().message();
  EXPECT_EQ(advanced->PushLimitTotalLines, 5);
}

// The account is asked beside the repository's look-up; the server answers each of the two
// only once the other has arrived.
TEST_F(V2Client, AsksForTheAccountBesideTheRepositoryLookUp) {
  server().editState(
      [](nlohmann::json& state) { state["side_by_side"] = {"/api/v2/qel/user", "/api/v2/qel/spaces/42"}; });
  AccountAndSettings both = v2(endpoint())->GetAccountAndSettings("42/demo", "feature/x");
  ASSERT_TRUE(both.account) << both.account.error().message();
  EXPECT_EQ(both.account->Uid, "alice");
  ASSERT_TRUE(both.settings) << both.settings.error().message();
  EXPECT_EQ(both.settings->CommitLimitTotalLines, 100);
  auto seen = server().requests();
  // The settings request needs the number from the look-up, so it can only come third. The first
  // two may arrive in either order, which is why just the last path is checked.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2]["path"], "/api/v2/qel/repos/7/settings/advanced");

  // A reference without a slash sends no look-up, so the account request would wait for a partner
  // that never arrives.
  server().editState([](nlohmann::json& state) { state.erase("side_by_side"); });
  AccountAndSettings badRef = v2(endpoint())->GetAccountAndSettings("no-slash", "main");
  ASSERT_FALSE(badRef.settings);
  EXPECT_NE(badRef.settings.error().message().find("invalid repoRef format"), std::string::npos);
}

}  // namespace
}  // namespace qel::corvan
