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
  std::string text;
  try {
    // Numbers come back from this round trip as doubles would.
    text = ThroughDouble(data).dump();
  } catch (const Json::exception& e) {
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
  size_t colon = token.find(':');
  if (colon == std::string::npos || colon == 0) {
    return std::make_unique<v2Client>(connection_, "git", token);
  }
  return std::make_unique<v2Client>(connection_, token.substr(0, colon), token.substr(colon + 1));
}

std::string v2Client::authorization() const {
  return "Basic " + platform::protect::base64Encode(username_ + ":" + password_);
}

base::Result<Json> v2Client::getData(const std::string& path, const std::vector<httplib::QueryPair>& query,
                                     const std::string& repo) {
  return dataOf(connection_.get(path, query, authorization()), repo);
}

base::Result<Json> v2Client::dataOf(base::Result<httplib::Response> answer, const std::string& repo) {
  TRY_ASSIGN(httplib::Response response, std::move(answer));
  TRY(checkStatus(response, connection_, repo));
  auto envelope = Decode<APIResponse>(response.Body);
  if (!envelope) return base::fail(envelope.error().wrap("failed to parse API response"));
  return std::move(envelope->Data);
}

base::Result<Repo> v2Client::getRepo(const std::string& ref) {
  TRY_ASSIGN(httplib::GetRequest request, repoRequest(ref));
  return repoFrom(connection_.client->Get(request.url, request.headers), ref);
}

base::Result<httplib::GetRequest> v2Client::repoRequest(const std::string& ref) const {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t slash = ref.find('/', start);
    parts.push_back(ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 2) return base::fail("invalid repoRef format, expected spaceID/repoName");
  const std::string& spaceID = parts[0];
  const std::string& repoName = parts[1];
  return connection_.request("/qel/spaces/" + httplib::PathEscape(spaceID), {{"repoName", repoName}}, authorization());
}

base::Result<Repo> v2Client::repoFrom(base::Result<httplib::Response> answer, const std::string& ref) {
  TRY_ASSIGN(Json data, dataOf(std::move(answer), ref));
  TRY_ASSIGN(std::optional<Repo> repo, decodeData<Repo>(data, "failed to parse repo data"));
  if (!repo) return base::fail("repo data is nil");
  return *repo;
}

base::Result<BranchPermissionResult> v2Client::getPermission(const std::string& ref, const std::string& branch) {
  auto repo = getRepo(ref);
  if (!repo) return base::fail(repo.error().wrap("failed to fetch repo info"));
  return permissionIn(*repo, ref, branch);
}

base::Result<BranchPermissionResult> v2Client::permissionIn(const Repo& repo, const std::string& ref,
                                                             const std::string& branch) {
  std::string path = "/qel/repos/" + std::to_string(repo.ID) + "/settings/advanced";
  TRY_ASSIGN(Json data, getData(path, {{"branchName", branch}}, ref));
  TRY_ASSIGN(std::optional<BranchPermissionResult> permission,
             decodeData<BranchPermissionResult>(data, "failed to parse permission data"));
  if (!permission) return base::fail("permission data is nil");
  return *permission;
}

base::Result<Account> v2Client::GetAccount() { return accountFrom(connection_.get("/qel/user", {}, authorization())); }

AccountAndSettings v2Client::GetAccountAndSettings(const std::string& ref, const std::string& branch) {
  auto repoAsked = repoRequest(ref);
  if (!repoAsked) return {GetAccount(), base::fail(repoAsked.error().wrap("failed to fetch repo info"))};
  auto answers = connection_.client->GetAll({connection_.request("/qel/user", {}, authorization()), *repoAsked});
  AccountAndSettings both{accountFrom(std::move(answers[0])), base::fail("not asked")};
  auto repo = repoFrom(std::move(answers[1]), ref);
  if (!repo) {
    both.settings = base::fail(repo.error().wrap("failed to fetch repo info"));
    return both;
  }
  auto permission = permissionIn(*repo, ref, branch);
  if (!permission) {
    both.settings = base::fail(permission.error());
  } else {
    both.settings = toAdvancedSettings(*permission);
  }
  return both;
}

base::Result<Account> v2Client::accountFrom(base::Result<httplib::Response> answer) {
  TRY_ASSIGN(Json data, dataOf(std::move(answer), ""));
  TRY_ASSIGN(std::optional<AccountData> accountData, decodeData<AccountData>(data, "failed to parse account data"));
  if (!accountData || !accountData->User) return base::fail("user data is nil");
  Account account;
  account.Uid = accountData->User->Account;
  account.Email = accountData->User->Email;
  return account;
}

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

base::Result<RepoRules> v2Client::GetRepoRules(const std::string& ref, const std::string& branch) {
  TRY_ASSIGN(BranchPermissionResult permission, getPermission(ref, branch));
  return RepoRules{{}, permission.ForceReview == 1};
}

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
