#include "corvan/v1_client.hpp"

#include "corvan/decode.hpp"
#include "corvan/status.hpp"

namespace qel::corvan {

v1Client::v1Client(Connection connection, std::string token)
    : connection_(std::move(connection)), token_(std::move(token)) {}

template <class T>
base::Result<T> v1Client::get(const std::string& path, const std::string& repo) {
  return decode<T>(connection_.get(path, {}, "Bearer " + token_), repo);
}

httplib::GetRequest v1Client::request(const std::string& path) const {
  return connection_.request(path, {}, "Bearer " + token_);
}

template <class T>
base::Result<T> v1Client::decode(base::Result<httplib::Response> answer, const std::string& repo) {
  TRY_ASSIGN(httplib::Response response, std::move(answer));
  auto record = Decode<T>(response.Body);
  auto status = checkStatus(response, connection_, repo);
  if (!record) {
    // The decoding failure is the report, but a refusal's cause still deserves its hint.
    if (!status && status.error().hint()) return base::fail(record.error().withHint(*status.error().hint()));
    return base::fail(record.error());
  }
  TRY(status);
  return std::move(*record);
}

std::string v1Client::repoPath(const std::string& ref) const { return "/repos/" + httplib::PathEscape(ref); }

base::Result<Account> v1Client::GetAccount() { return get<Account>("/user", ""); }

base::Result<AdvancedSettings> v1Client::GetRepoAdvancedSettings(const std::string& ref, const std::string&) {
  return get<AdvancedSettings>(repoPath(ref) + "/settings/advanced", ref);
}

base::Result<BaseRepoSettings> v1Client::GetRepoBaseSettings(const std::string& ref) {
  return get<BaseRepoSettings>(repoPath(ref), ref);
}

base::Result<RepoRules> v1Client::GetRepoRules(const std::string& ref, const std::string&) {
  TRY_ASSIGN(std::vector<BranchRule> rules, get<std::vector<BranchRule>>(repoPath(ref) + "/rules", ref));
  return RepoRules{std::move(rules), false};
}

AccountAndSettings v1Client::GetAccountAndSettings(const std::string& ref, const std::string&) {
  auto answers = connection_.client->GetAll({request("/user"), request(repoPath(ref) + "/settings/advanced")});
  return {decode<Account>(std::move(answers[0]), ""), decode<AdvancedSettings>(std::move(answers[1]), ref)};
}

std::unique_ptr<Client> v1Client::WithToken(const std::string& token) const {
  return std::make_unique<v1Client>(connection_, token);
}

}  // namespace qel::corvan
