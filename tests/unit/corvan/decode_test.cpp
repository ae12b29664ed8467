/*
 * Turns JSON text into typed records through Decode and checks both the filled fields and the
 * exact wording of refusals. The decoded helper serves the tests that expect success; those that
 * expect an error call Decode directly and read its message. The last two tests cover steps around
 * decoding: ParseJson with its nesting limit, and ThroughDouble, which rounds the numbers of a
 * parsed value before DecodeValue fills a record from it.
 */
#include <gtest/gtest.h>

#include "corvan/decode.hpp"
#include "corvan/json_lookup.hpp"

namespace qel::corvan {
namespace {

// A failed decode is recorded without ending the test and gives a default T, so the caller's own
// comparisons still run. T therefore needs a default constructor.
template <class T>
T decoded(std::string_view text) {
  auto result = Decode<T>(text);
  // The streamed text is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(result) << text << ": " << result.error().message();
  return result ? *result : T{};
}

TEST(Decode, MatchesKeysInAnyLetterCaseAndIgnoresUnknownOnes) {
  auto account = decoded<Account>(
      R"({"ID": 7, "Uid": "alice", "EMAIL": "a@example.com", "display_NAME": "Alice", "bloc\u212Aed": true,
          "unknown": {"deep": [1, 2]}, "admin": null})");
  EXPECT_EQ(account.Id, 7);
  EXPECT_EQ(account.Uid, "alice");
  EXPECT_EQ(account.Email, "a@example.com");
  EXPECT_EQ(account.DisplayName, "Alice");
  EXPECT_TRUE(account.Blocked);
  // The text gives null for this key, which leaves the field at its default instead of being a
  // type error.
  EXPECT_FALSE(account.Admin);
  EXPECT_EQ(account.Created, 0);

  // Of two keys for one field, the later one in the text wins.
  EXPECT_EQ(decoded<Account>(R"({"uid": "first", "UID": "second"})").Uid, "second");
  EXPECT_EQ(decoded<Account>("{}").Uid, "");
  EXPECT_EQ(decoded<Account>("null").Uid, "");
}

TEST(Decode, AValueOfTheWrongTypeIsAnError) {
  struct Case {
    std::string text, error;
  };
  // A message gives the JSON kind, the literal text if it is a number, then the record and key,
  // then the expected type. 9223372036854775808 is 2^63, one more than int64 can hold, so it is
  // refused and not wrapped to a negative number.
  const Case accountCases[] = {
      {R"({"uid": 5})", "json: cannot unmarshal number 5 into field Account.uid of type string"},
      {R"({"id": "5"})", "json: cannot unmarshal string into field Account.id of type int64"},
      {R"({"id": 1.5})", "json: cannot unmarshal number 1.5 into field Account.id of type int64"},
      {R"({"id": 9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Account.id of type int64"},
      {R"({"blocked": "true"})", "json: cannot unmarshal string into field Account.blocked of type bool"},
      {R"([{"uid": "a"}])", "json: cannot unmarshal array into value of type Account"},
      // The first mismatch is reported.
      {R"({"uid": 1, "email": 2})", "json: cannot unmarshal number 1 into field Account.uid of type string"},
  };
  for (const auto& c : accountCases) {
    auto result = Decode<Account>(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().message(), c.error);
  }
  auto list = Decode<AdvancedSettings>(R"({"ppm_create_users": "alice"})");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(),
            "json: cannot unmarshal string into field AdvancedSettings.ppm_create_users of type []string");
  // Here the list itself has the right type and its second element is wrong, so the message names
  // the element type string, where the case above names []string.
  auto item = Decode<AdvancedSettings>(R"({"ppm_create_users": ["alice", 2]})");
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error().message(),
            "json: cannot unmarshal number 2 into field AdvancedSettings.ppm_create_users of type string");
  // The optional wrapper does not show in the message, which names the inner record. The field is
  // unsigned, so -1 is a mismatch.
  auto repo = Decode<std::optional<Repo>>(R"({"id": -1})");
  ASSERT_FALSE(repo);
  EXPECT_EQ(repo.error().message(), "json: cannot unmarshal number -1 into field Repo.id of type uint64");
  auto users = Decode<std::vector<BranchRule>>(R"([{"users": []}])");
  ASSERT_FALSE(users);
  EXPECT_EQ(users.error().message(), "json: cannot unmarshal array into field BranchRule.users of type map[string]any");
}

TEST(Decode, BodiesThatAreNotJsonFail) {
  // In order: a page that is not JSON, an empty body, a text cut off after a key, and a complete
  // object with more text behind it.
  for (std::string_view text : {"<html>404</html>", "", "{\"uid\": ", "{} x"}) {
    auto result = Decode<Account>(text);
    EXPECT_FALSE(result) << text;
  }
}

TEST(Decode, BranchRulesWithNestedObjects) {
  auto rules = decoded<std::vector<BranchRule>>(R"([
    {"identifier": "enforced-review", "state": "active", "buildin": true,
     "pattern": {"default": true, "include": ["release/*"], "exclude": ["release/old"]},
     "definition": {"bypass": {}, "pullreq": {"approvals": {"require_minimum_count": 2, "require_latest_commit": true},
                                              "status_checks": {"require_uids": ["ci"]}},
                    "lifecycle": {"delete_forbidden": true}},
     "created_by": {"id": 3, "uid": "admin", "type": "user"},
     "users": {"1": {"x": 1}}, "user_groups": null},
    {"identifier": "other"}
  ])");
  ASSERT_EQ(rules.size(), 2u);
  const BranchRule& rule = rules[0];
  EXPECT_EQ(rule.Identifier, "enforced-review");
  EXPECT_EQ(rule.State, "active");
  EXPECT_TRUE(rule.Buildin);
  EXPECT_TRUE(rule.Pattern.Default);
  EXPECT_EQ(rule.Pattern.Include, std::vector<std::string>{"release/*"});
  EXPECT_EQ(rule.Pattern.Exclude, std::vector<std::string>{"release/old"});
  EXPECT_EQ(rule.Definition.PullReq.Approvals.RequireMinimumCount, 2);
  EXPECT_TRUE(rule.Definition.PullReq.Approvals.RequireLatestCommit);
  // This field keeps its JSON value undecoded, so it is compared with parsed JSON and not with a
  // vector of strings.
  EXPECT_EQ(rule.Definition.PullReq.StatusChecks.RequireUids, Json::parse(R"(["ci"])"));
  EXPECT_TRUE(rule.Definition.Lifecycle.DeleteForbidden);
  EXPECT_EQ(rule.CreatedBy.Uid, "admin");
  EXPECT_EQ(rule.Users["1"]["x"], 1);
  EXPECT_TRUE(rule.UserGroups.is_null());
  EXPECT_EQ(rules[1].Identifier, "other");
  // The second rule has no pattern at all, so the nested record keeps its defaults.
  EXPECT_FALSE(rules[1].Pattern.Default);
  EXPECT_TRUE(decoded<std::vector<BranchRule>>("null").empty());
}

TEST(Decode, OptionalRecordsAndTheAccountData) {
  EXPECT_FALSE(decoded<std::optional<Repo>>("null").has_value());
  EXPECT_EQ(decoded<std::optional<Repo>>(R"({"ID": 7, "spaceid": 42, "NAME": "demo", "defaultbranch": "dev"})")
                ->DefaultBranch,
            "dev");
  EXPECT_FALSE(decoded<AccountData>("{}").User.has_value());
  EXPECT_FALSE(decoded<AccountData>(R"({"user": null})").User.has_value());
  auto data = decoded<AccountData>(R"({"user": {"account": "alice", "password": "never", "is_admin": true}})");
  ASSERT_TRUE(data.User.has_value());
  EXPECT_EQ(data.User->Account, "alice");
  EXPECT_TRUE(data.User->IsAdmin);
  // The text does carry a password, but decoding leaves it out of the record.
  EXPECT_EQ(data.User->Password, "");
  auto envelope = decoded<APIResponse>(R"({"code": "0", "TraceId": "t", "data": [1, {"a": null}]})");
  EXPECT_EQ(envelope.TraceID, "t");
  // The payload stays plain JSON of any shape, here an array, so that a caller can decode it later
  // into the type it expects.
  EXPECT_EQ(envelope.Data, Json::parse(R"([1, {"a": null}])"));
  EXPECT_TRUE(decoded<APIResponse>("{}").Data.is_null());
}

TEST(ParseJson, RefusesNestingDeeperThanTheLimit) {
  std::string deep = std::string(10001, '[') + std::string(10001, ']');
  auto refused = ParseJson(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "exceeded max depth");
  // The limit itself is still accepted: 10000 levels pass and 10001 fail.
  EXPECT_TRUE(ParseJson(std::string(10000, '[') + std::string(10000, ']')));
  // Brackets inside strings do not count.
  EXPECT_TRUE(ParseJson("[\"" + std::string(20000, '[') + "\\\"\"]"));
}

TEST(ThroughDouble, IntegersComeBackAsDoublesWould) {
  // 9007199254740993 is 2^53 + 1, which a double rounds to 2^53. 9223372036854775807 is 2^63 - 1
  // and rounds up to 2^63, which is why it is read back below as unsigned.
  Json value = Json::parse(R"({"id": 9007199254740993, "n": [-3, 1.5, 9223372036854775807], "s": "9"})");
  Json back = ThroughDouble(value);
  EXPECT_EQ(back["id"].get<uint64_t>(), 9007199254740992u);
  EXPECT_EQ(back["n"][0], -3);
  EXPECT_EQ(back["n"][1], 1.5);
  EXPECT_EQ(back["n"][2].get<uint64_t>(), 9223372036854775808u);
  EXPECT_EQ(back["s"], "9");
  // 1e300 is beyond any 64-bit integer, so it has to stay a floating-point number.
  EXPECT_TRUE(ThroughDouble(Json::parse("1e300")).is_number_float());
  // 2^63 - 1 no longer fits a signed field after the round trip.
  auto account = DecodeValue<Account>(ThroughDouble(Json::parse(R"({"id": 9223372036854775807})")));
  ASSERT_FALSE(account);
}

}  // namespace
}  // namespace qel::corvan
