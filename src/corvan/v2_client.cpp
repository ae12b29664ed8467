/*
 * Speaks API version 2, where the payload sits in the Data field of an envelope. An answer passes
 * through dataOf, which judges the status and opens the envelope, and then through recordOf, which
 * decodes the payload and refuses a null one. Questions about a repository's policy take two
 * steps: a look-up by space and name gives the numeric ID, and the branch permission is requested
 * under that ID. Settings and rules are both derived from that permission record, so callers
 * receive the same types as from version 1.
 */
#include "corvan/v2_client.hpp"

#include "corvan/decode.hpp"
#include "corvan/status.hpp"
#include "log/log.hpp"
#include "platform/protect_text.hpp"

namespace qel::corvan {
namespace {

// The payload as the record it should be; null or absent is no record.
template <class T>
base::Result<std::optional<T>> decodeData(const Json& data, std::string_view parseFailure) {
  // There are three outcomes: a record, an empty optional for a null payload, which recordOf turns
  // into its own error, and a failure. As an example of the rounding, 9007199254740993 (2^53 + 1)
  // reaches the record as 9007199254740992.
  std::string text;
  try {
    // The payload's numbers pass through double precision on the way to the record: an
    // integer beyond 2^53 arrives rounded, and one rounded out of its field's range is a
    // decoding error, so that one answer of the server gives every release the same record.
    text = ThroughDouble(data).dump();
  } catch (const Json::exception& e) {
    // dump throws when a string is not valid UTF-8; the exception is turned into an ordinary error
    // here so that it does not leave the client.
    return base::fail(base::Error(e.what()).wrap("failed to marshal data field"));
  }
  auto record = Decode<std::optional<T>>(text);
  if (!record) return base::fail(record.error().wrap(std::string(parseFailure)));
  return record;
}

}  // namespace

v2Client::v2Client(Connection connection, std::string username, std::string password)
    : connection_(std::move(connection)), username_(std::move(username)), password_(std::move(password)) {}

std::unique_ptr<Client> v2Client::WithToken(const std::string& token) const {
  log::debugf("v2Client.WithToken: {}", log::maskToken(token));
  // Only the first colon separates, so a password may contain more of them: "user:a:b" gives the
  // username "user" and the password "a:b". With no colon, or with one at the very start, the
  // whole token becomes the password of the user "git".
  size_t colon = token.find(':');
  if (colon == std::string::npos || colon == 0) {
    return std::make_unique<v2Client>(connection_, "git", token);
  }
  return std::make_unique<v2Client>(connection_, token.substr(0, colon), token.substr(colon + 1));
}

std::string v2Client::authorization() const {
  // Basic authentication ends the username at the first colon, so username_ must not contain one;
  // the split in WithToken guarantees that for the clients it makes.
  return "Basic " + platform::protect::base64Encode(username_ + ":" + password_);
}

base::Result<Json> v2Client::getData(const Asked& asked, const std::vector<httplib::QueryPair>& query,
                                     const std::string& repo) {
  return dataOf(connection_.get(asked.path, query, authorization()), asked, repo);
}

base::Result<Json> v2Client::dataOf(base::Result<httplib::Response> answer, const Asked& asked, const std::string& repo) {
  TRY_ASSIGN(httplib::Response response, std::move(answer));
  // The status is judged before the body is read, the opposite of v1Client::decode: a 502 with an
  // HTML page is reported by its status, not as a parse failure.
  if (auto status = checkStatus(response, connection_, repo); !status) {
    return base::fail(refusedStatus(status.error(), connection_, asked, response));
  }
  auto envelope = Decode<APIResponse>(response.Body);
  if (!envelope) {
    return base::fail(unusableBody(envelope.error().wrap("failed to parse API response"), connection_, asked, response));
  }
  // Data may still be null here, when the server sent null or left the key out; recordOf is where
  // that is refused.
  return std::move(envelope->Data);
}

template <class T>
base::Result<T> v2Client::getRecord(const Asked& asked, const std::vector<httplib::QueryPair>& query,
                                    const std::string& repo, std::string_view parseFailure,
                                    std::string_view noRecordText) {
  return recordOf<T>(getData(asked, query, repo), asked, parseFailure, noRecordText);
}

template <class T>
base::Result<T> v2Client::recordOf(base::Result<Json> payload, const Asked& asked, std::string_view parseFailure,
                                   std::string_view noRecordText) {
  // A failure from getData or dataOf passes through unchanged, so callers can hand their result
  // straight in without checking it first.
  TRY_ASSIGN(Json data, std::move(payload));
  auto record = decodeData<T>(data, parseFailure);
  if (!record) {
    // unusableBody reports on a response, but only the payload is left at this point, so one is
    // put together around it. Its status is 200 because dataOf lets no other through. The replace
    // handler matters: with the default one, dump would throw on invalid UTF-8 while the error is
    // being built.
    httplib::Response shown{200, data.dump(-1, ' ', false, Json::error_handler_t::replace)};
    return base::fail(unusableBody(record.error(), connection_, asked, shown));
  }
  // The caller's own text becomes the error, so an empty repository answer and an empty permission
  // answer can be told apart.
  if (!*record) return base::fail(noRecord(base::Error(std::string(noRecordText)), connection_, asked));
  return std::move(**record);
}

base::Result<v2Client::RepoQuery> v2Client::repoQuery(const std::string& ref) const {
  std::vector<std::string> parts;
  // Cuts at each slash, and the piece with no slash after it ends the loop. "space/name" gives two
  // parts; "name" gives one and is refused below, before any request is sent.
  for (size_t start = 0;;) {
    size_t slash = ref.find('/', start);
    parts.push_back(ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 2) return base::fail("invalid repoRef format, expected spaceID/repoName");
  const std::string& spaceID = parts[0];
  const std::string& repoName = parts[1];
  // The space becomes a path segment and is escaped for that here, while the name travels as the
  // repoName query parameter. The full ref is kept for error messages only.
  return RepoQuery{{"/qel/spaces/" + httplib::PathEscape(spaceID), "repository " + ref}, {{"repoName", repoName}}};
}

base::Result<Repo> v2Client::repoFrom(base::Result<Json> payload, const Asked& asked) {
  return recordOf<Repo>(std::move(payload), asked, "failed to parse repo data", "repo data is nil");
}

base::Result<Repo> v2Client::getRepo(const std::string& ref) {
  TRY_ASSIGN(RepoQuery query, repoQuery(ref));
  return repoFrom(getData(query.asked, query.query, ref), query.asked);
}

base::Result<BranchPermissionResult> v2Client::getPermission(const std::string& ref, const std::string& branch) {
  auto repo = getRepo(ref);
  // The added text shows that the look-up failed, not the permission request that would have
  // followed it.
  if (!repo) return base::fail(repo.error().wrap("failed to fetch repo info"));
  return permissionIn(*repo, ref, branch);
}

base::Result<BranchPermissionResult> v2Client::permissionIn(const Repo& repo, const std::string& ref,
                                                             const std::string& branch) {
  // The path needs the numeric ID, which is why the look-up has to come first; ref serves only the
  // messages and hints.
  std::string path = "/qel/repos/" + std::to_string(repo.ID) + "/settings/advanced";
  return getRecord<BranchPermissionResult>({path, "settings for " + ref}, {{"branchName", branch}}, ref,
                                           "failed to parse permission data", "permission data is nil");
}

namespace {
const Asked kAccount{"/qel/user", "account"};
}  // namespace

base::Result<Account> v2Client::GetAccount() { return accountFrom(getData(kAccount, {}, "")); }

base::Result<Account> v2Client::accountFrom(base::Result<Json> payload) {
  TRY_ASSIGN(AccountData accountData,
             recordOf<AccountData>(std::move(payload), kAccount, "failed to parse account data", "user data is nil"));
  // The record can be absent at two levels: recordOf has refused a null payload, and this refuses
  // a payload whose User is null or left out.
  if (!accountData.User) return base::fail(noRecord(base::Error("user data is nil"), connection_, kAccount));
  // Nobody's account would have the user set an empty name to match it.
  if (accountData.User->Account.empty()) return base::fail(noRecord(connection_, kAccount));
  Account account;
  // Only these two fields are filled. The others keep their defaults, so an Id of 0 or a false
  // Admin says nothing about the user.
  account.Uid = accountData.User->Account;
  account.Email = accountData.User->Email;
  return account;
}

AccountAndSettings v2Client::GetAccountAndSettings(const std::string& ref, const std::string& branch) {
  auto query = repoQuery(ref);
  // A malformed ref spoils only the settings; the account does not depend on it and is still
  // requested.
  if (!query) return {GetAccount(), base::fail(query.error().wrap("failed to fetch repo info"))};
  // Only the account and the look-up can go out together, because the permission request needs the
  // ID from the look-up's answer. Three requests thus take two rounds.
  auto answers = connection_.client->GetAll({connection_.request(kAccount.path, {}, authorization()),
                                             connection_.request(query->asked.path, query->query, authorization())});
  // The "not asked" failure is a placeholder: each path below sets settings before returning.
  AccountAndSettings both{accountFrom(dataOf(std::move(answers[0]), kAccount, "")), base::fail("not asked")};
  auto repo = repoFrom(dataOf(std::move(answers[1]), query->asked, ref), query->asked);
  if (!repo) {
    both.settings = base::fail(repo.error().wrap("failed to fetch repo info"));
    return both;
  }
  // Sent even when the account part has failed, since the two results are reported separately.
  auto permission = permissionIn(*repo, ref, branch);
  if (!permission) {
    both.settings = base::fail(permission.error());
  } else {
    both.settings = toAdvancedSettings(*permission);
  }
  return both;
}

// The look-up offers little of this record, so DefaultBranch is the only field set; sizes, counts
// and URLs stay at their zero values.
base::Result<BaseRepoSettings> v2Client::GetRepoBaseSettings(const std::string& ref) {
  TRY_ASSIGN(Repo repo, getRepo(ref));
  BaseRepoSettings settings;
  settings.DefaultBranch = repo.DefaultBranch;
  return settings;
}

base::Result<AdvancedSettings> v2Client::GetRepoAdvancedSettings(const std::string& ref, const std::string& branch) {
  TRY_ASSIGN(BranchPermissionResult permission, getPermission(ref, branch));
  return toAdvancedSettings(permission);
}

// Version 2 answers both from the repository's look-up and the branch's permission, which
// follow one another.
BaseSettingsAndRules v2Client::GetBaseSettingsAndRules(const std::string& ref, const std::string& branch) {
  // Braces evaluate from left to right, so the base settings are complete before the rules are
  // requested. Each call does its own look-up, which makes three requests when all succeed.
  return {GetRepoBaseSettings(ref), GetRepoRules(ref, branch)};
}

base::Result<RepoRules> v2Client::GetRepoRules(const std::string& ref, const std::string& branch) {
  TRY_ASSIGN(BranchPermissionResult permission, getPermission(ref, branch));
  // The rule list stays empty in version 2; the flag alone carries the policy, and only a
  // ForceReview of exactly 1 sets it.
  return RepoRules{{}, permission.ForceReview == 1};
}

// Maps the permission onto the settings that version 1 sends directly. A line limit counts as
// enabled only above zero: a CommitLine of 500 gives an enabled limit with a total of 500, and 0
// gives a disabled one. The separate limits for added, deleted and updated lines have no source
// here and stay 0.
AdvancedSettings toAdvancedSettings(const BranchPermissionResult& permission) {
  AdvancedSettings settings;
  settings.CommitLimitEnabled = permission.CommitLine > 0;
  settings.CommitLimitTotalLines = permission.CommitLine;
  settings.PushLimitEnabled = permission.PushLine > 0;
  settings.PushLimitTotalLines = permission.PushLine;
  settings.PlFlowEnabled = permission.ForceReview == 1;
  settings.PpmCreateUsers = permission.PpmCreateUser;
  settings.PpmHandleUsers = permission.PpmHandleUser;
  return settings;
}

}  // namespace qel::corvan
