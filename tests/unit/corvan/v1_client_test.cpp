/*
 * Drives a version 1 client against the local server and checks both sides: the records or errors
 * the caller gets, and the requests the server saw. The tests follow a call from the bearer token
 * and the escaped repository reference, through decoding and the status check, to the error
 * message and its hint. Later tests cover the choice of version, the cookies shared by derived
 * clients, and the two requests sent at the same time.
 */
#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace qel::corvan {
namespace {

using V1Client = ServerTest;

// The client made by NewWithVersion is a temporary that is gone on return, so the one WithToken
// gives must work without it. Each call starts with an empty cookie store.
std::unique_ptr<Client> v1(const httplib::HTTPServer& endpoint, const std::string& token = "tok-alice") {
  return NewWithVersion(endpoint, "v1")->WithToken(token);
}

TEST_F(V1Client, ReadsTheAccountWithTheBearerToken) {
  auto account = v1(endpoint())->GetAccount();
  ASSERT_TRUE(account) << account.error().message();
  EXPECT_EQ(account->Uid, "alice");
  EXPECT_EQ(account->Email, "alice@example.com");
  EXPECT_EQ(account->Id, 1);
  EXPECT_FALSE(account->Blocked);

  // A blocked account is a normal answer: the call succeeds and the caller has to look at the
  // flag.
  auto blocked = v1(endpoint(), "tok-bob")->GetAccount();
  ASSERT_TRUE(blocked) << blocked.error().message();
  EXPECT_TRUE(blocked->Blocked);

  auto seen = server().requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_EQ(seen[0]["path"], "/api/v1/user");
  EXPECT_EQ(seen[0]["authorization"], "Bearer tok-alice");
}

TEST_F(V1Client, ReadsTheRepositoryRecordsByTheEscapedReference) {
  auto client = v1(endpoint());
  auto base = client->GetRepoBaseSettings("space/demo");
  ASSERT_TRUE(base) << base.error().message();
  EXPECT_EQ(base->DefaultBranch, "develop");
  EXPECT_EQ(base->ID, 7);

  auto advanced = client->GetRepoAdvancedSettings("space/demo", "feature/x");
  ASSERT_TRUE(advanced) << advanced.error().message();
  EXPECT_TRUE(advanced->PlFlowEnabled);
  EXPECT_TRUE(advanced->PushLimitEnabled);
  EXPECT_EQ(advanced->PushLimitTotalLines, 500);
  EXPECT_EQ(advanced->PpmCreateUsers, (std::vector<std::string>{"alice", "carol"}));
  // The server's settings do not mention this limit, so the field keeps its default.
  EXPECT_FALSE(advanced->CommitLimitEnabled);

  auto rules = client->GetRepoRules("space/demo", "feature/x");
  ASSERT_TRUE(rules) << rules.error().message();
  ASSERT_EQ(rules->Rules.size(), 1u);
  EXPECT_EQ(rules->Rules[0].Identifier, "enforced-review");
  EXPECT_TRUE(rules->Rules[0].Pattern.Default);
  // The stored branch permissions force a review on feature/x, but version 1 fills only the rule
  // list and leaves this flag alone.
  EXPECT_FALSE(rules->ForceReview);

  auto seen = server().requests();
  ASSERT_EQ(seen.size(), 3u);
  // The slash of the reference is sent as %2F, which keeps the whole reference in one path
  // segment. Unescaped, it would split into two.
  EXPECT_EQ(seen[0]["path"], "/api/v1/repos/space%2Fdemo");
  EXPECT_EQ(seen[1]["path"], "/api/v1/repos/space%2Fdemo/settings/advanced");
  EXPECT_EQ(seen[2]["path"], "/api/v1/repos/space%2Fdemo/rules");
  // The branch is not sent.
  for (const auto& request : seen) EXPECT_EQ(request["query"], "");
}

TEST_F(V1Client, StatusRules) {
  auto denied = v1(endpoint(), "wrong")->GetAccount();
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message(), "access denied");
  // The error can also be recognised by its identity, so callers need not compare the text.
  EXPECT_TRUE(denied.error().is(ErrAccessDenied));

  // Only the account turns 403 into "access denied".
  auto forbidden = v1(endpoint(), "wrong")->GetRepoBaseSettings("space/demo");
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(forbidden.error().message(), "code: 403: unexpect status code");

  // A 404 whose body is a JSON object decodes, so the status decides.
  auto missing = v1(endpoint())->GetRepoAdvancedSettings("space/none", "main");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "code: 404: unexpect status code");

  // A 404 page in HTML does not decode: the decoding error wins over the status.
  answer({{"path", "/api/v1/repos/space%2Fdemo"}, {"status", 404}, {"html", "<html>Not Found</html>"}});
  auto page = v1(endpoint())->GetRepoBaseSettings("space/demo");
  ASSERT_FALSE(page);
  // The status must not show in the message, while the parser's own words must.
  EXPECT_EQ(page.error().message().find("code:"), std::string::npos) << page.error().message();
  EXPECT_NE(page.error().message().find("syntax error"), std::string::npos) << page.error().message();

  // The rule list is an array, so even a JSON object with status 404 is a decoding error.
  auto rules = v1(endpoint())->GetRepoRules("space/none", "main");
  ASSERT_FALSE(rules);
  // The message speaks of the decoded list type and gives no status, though the server answered
  // 404.
  EXPECT_EQ(rules.error().message(), "json: cannot unmarshal object into value of type []BranchRule");
}

TEST_F(V1Client, RefusalsWithAKnownCauseCarryAHintNamingTheServer) {
  // The expected texts are built from the endpoint because the server's port is known only at run
  // time. The local name hides the fixture's server() for the rest of this test.
  const std::string server = "http://" + endpoint().Host + ":" + endpoint().Port;
  const std::string credentials =
      "hint: the server " + server + " refused the saved credentials; `qel login --host " + server +
      "` updates the password";
  const std::string unknown = "hint: the server " + server +
                              " knows no repository \"space/none\" (or this account cannot see it); check the "
                              "remote's URL";
  struct Case {
    std::string name;
    base::Status outcome;
    std::string hint;
  };
  // The calls return results of different record types. This reduces each to a Status, keeping the
  // error with its hint, so that all fit in one table. A success becomes a Status without error,
  // which the loop then reports as a failure.
  auto status = [](const auto& result) { return result ? base::Status() : base::Status(base::fail(result.error())); };
  // The requests are sent while the table is being built, before the loop checks any of them.
  const std::vector<Case> cases = {
      {"account refused", status(v1(endpoint(), "wrong")->GetAccount()), credentials},
      {"repository refused", status(v1(endpoint(), "wrong")->GetRepoBaseSettings("space/demo")), credentials},
      {"unknown repository", status(v1(endpoint())->GetRepoAdvancedSettings("space/none", "main")), unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.outcome);
    EXPECT_EQ(c.outcome.error().hint(), c.hint);
  }
  // Another status has no known cause: the hint names the server, the request and the
  // status, and the next step.
  answer({{"path", "/api/v1/repos/space%2Fdemo/rules"}, {"status", 500}, {"json", nlohmann::json::array()}});
  // The canned body is an empty array, which decodes as a rule list. That leaves the status 500 as
  // the only cause of failure.
  auto failing = v1(endpoint())->GetRepoRules("space/demo", "main");
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().message(), "code: 500: unexpect status code");
  EXPECT_EQ(failing.error().hint(), "hint: the server at " + server +
                                        " answered GET /api/v1/repos/space%2Fdemo/rules with status 500; try again, "
                                        "and tell the server's administrator if this goes on");

  // A 404 page that does not decode is reported as before, and still carries the hint.
  answer({{"path", "/api/v1/repos/space%2Fgone"}, {"status", 404}, {"html", "<html>Not Found</html>"}});
  auto page = v1(endpoint())->GetRepoBaseSettings("space/gone");
  ASSERT_FALSE(page);
  EXPECT_NE(page.error().message().find("syntax error"), std::string::npos) << page.error().message();
  // The hint is optional, and the next line dereferences it, so the test has to stop here if there
  // is none.
  ASSERT_TRUE(page.error().hint());
  EXPECT_NE(page.error().hint()->find("knows no repository \"space/gone\""), std::string::npos);
}

TEST_F(V1Client, AnswersOfTheRightShapeAndAnotherStatusAreStatusErrors) {
  // Both bodies decode into the expected type, so only the status can fail the calls. The 201
  // shows that a success code other than 200 is refused too.
  answer({{"path", "/api/v1/user"}, {"status", 500}, {"json", {{"uid", "alice"}}}});
  answer({{"path", "/api/v1/repos/space%2Fdemo/rules"}, {"status", 201}, {"json", nlohmann::json::array()}});
  auto client = v1(endpoint());
  EXPECT_EQ(client->GetAccount().error().message(), "code: 500: unexpect status code");
  EXPECT_EQ(client->GetRepoRules("space/demo", "main").error().message(), "code: 201: unexpect status code");
}

TEST_F(V1Client, UnknownOrEmptyVersionsAreVersionOne) {
  // The version is compared exactly: a capital letter or a trailing space is enough to miss "v2",
  // and the client then falls back to version 1 instead of failing.
  for (std::string version : {"", "v3", "V2", "v2 "}) {
    // Without this the count below would include the requests of earlier passes.
    server().clearRequests();
    auto account = NewWithVersion(endpoint(), version)->WithToken("tok-alice")->GetAccount();
    ASSERT_TRUE(account) << version << ": " << account.error().message();
    auto seen = server().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["path"], "/api/v1/user") << version;
    EXPECT_EQ(seen[0]["authorization"], "Bearer tok-alice") << version;
  }
}

TEST_F(V1Client, ClientsDerivedWithTokenShareTheCookiesAndKeepTheirOwnToken) {
  auto root = NewWithVersion(endpoint(), "v1");
  auto alice = root->WithToken("tok-alice");
  // The new client is derived from alice's, not from the root: its token replaces hers in its own
  // requests and leaves hers unchanged, as the third request shows.
  auto bob = alice->WithToken("tok-bob");
  ASSERT_TRUE(alice->GetAccount());
  ASSERT_TRUE(bob->GetAccount());
  ASSERT_TRUE(alice->GetAccount());
  auto other = v1(endpoint());
  ASSERT_TRUE(other->GetAccount());

  auto seen = server().requests();
  ASSERT_EQ(seen.size(), 4u);
  // The server records a missing Cookie header as null. Its answer to this first request sets the
  // cookie that bob's client then sends.
  EXPECT_EQ(seen[0]["cookie"], nullptr);
  EXPECT_EQ(seen[1]["cookie"], "sid=s3ss10n");
  EXPECT_EQ(seen[1]["authorization"], "Bearer tok-bob");
  EXPECT_EQ(seen[2]["authorization"], "Bearer tok-alice");
  // A new NewWithVersion makes a new request builder with an empty cookie store.
  EXPECT_EQ(seen[3]["cookie"], nullptr);
}

TEST_F(V1Client, TransportFailuresAreReturnedAsTheyAre) {
  // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
  // before any HTTP is spoken.
  httplib::HTTPServer closed{"http", "127.0.0.1", "1", "", "", false};
  auto result = v1(closed)->GetAccount();
  ASSERT_FALSE(result);
  // A match at position 0 means the message starts with this text. The rest is the cause, whose
  // wording depends on the system, so it is not compared.
  EXPECT_EQ(result.error().message().rfind("Get \"http://127.0.0.1:1/api/v1/user\": ", 0), 0u)
      << result.error().message();
}

// The server answers each of the two only once the other has arrived: asked one after the
// other, they would fail.
TEST_F(V1Client, AsksForTheAccountAndTheSettingsSideBySide) {
  server().editState([](nlohmann::json& state) {
    state["side_by_side"] = {"/api/v1/user", "/api/v1/repos/space%2Fdemo/settings/advanced"};
  });
  AccountAndSettings both = v1(endpoint())->GetAccountAndSettings("space/demo", "main");
  ASSERT_TRUE(both.account) << both.account.error().message();
  EXPECT_EQ(both.account->Uid, "alice");
  ASSERT_TRUE(both.settings) << both.settings.error().message();
  EXPECT_EQ(both.settings->PushLimitTotalLines, 500);
  EXPECT_EQ(server().requests().size(), 2u);

  // Each answer keeps its own failure.
  server().editState([](nlohmann::json& state) { state.erase("side_by_side"); });
  // The token and the repository are both unknown, so each half fails by itself and neither error
  // takes the place of the other.
  AccountAndSettings refused = v1(endpoint(), "tok-nobody")->GetAccountAndSettings("space/none", "main");
  EXPECT_FALSE(refused.account);
  EXPECT_FALSE(refused.settings);
}

}  // namespace
}  // namespace qel::corvan
