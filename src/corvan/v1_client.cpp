#include "corvan/v1_client.hpp"

#include "corvan/decode.hpp"
#include "corvan/status.hpp"

namespace qel::corvan {

v1Client::v1Client(Connection connection, std::string token)
    : connection_(std::move(connection)), token_(std::move(token)) {}

template <class T>
base::Result<T> v1Client::get(const Asked& asked, const std::string& repo) {
  TRY_ASSIGN(httplib::Response response, connection_.get(asked.path, {}, "Bearer " + token_));
  auto record = Decode<std::optional<T>>(response.Body);
  auto status = checkStatus(response, connection_, repo);
  if (!record) {
    // The decoding failure is the report, but a refusal's cause still deserves its hint.
    if (!status && status.error().hint()) return base::fail(record.error().withHint(*status.error().hint()));
    return base::fail(unusableBody(record.error(), connection_, asked, response));
  }
  if (!status) return base::fail(refusedStatus(status.error(), connection_, asked, response));
  // A null answer would read as a record of zeros: every limit off, an account of nobody.
  if (!*record) return base::fail(noRecord(connection_, asked));
  return std::move(**record);
}

std::string v1Client::repoPath(const std::string& ref) const { return "/repos/" + httplib::PathEscape(ref); }

base::Result<Account> v1Client::GetAccount() {
  const Asked asked{"/user", "account"};
  TRY_ASSIGN(Account account, get<Account>(asked, ""));
  // Nobody's account would have the user set an empty name to match it.
  if (account.Uid.empty()) return base::fail(noRecord(connection_, asked));
  return account;
}

base::Result<AdvancedSettings> v1Client::GetRepoAdvancedSettings(const std::string& ref, const std::string&) {
  return get<AdvancedSettings>({repoPath(ref) + "/settings/advanced", "settings for " + ref}, ref);
}

base::Result<BaseRepoSettings> v1Client::GetRepoBaseSettings(const std::string& ref) {
  return get<BaseRepoSettings>({repoPath(ref), "repository record for " + ref}, ref);
}

base::Result<RepoRules> v1Client::GetRepoRules(const std::string& ref, const std::string&) {
  TRY_ASSIGN(std::vector<BranchRule> rules,
             get<std::vector<BranchRule>>({repoPath(ref) + "/rules", "branch rules for " + ref}, ref));
  return RepoRules{std::move(rules), false};
}

std::unique_ptr<Client> v1Client::WithToken(const std::string& token) const {
  return std::make_unique<v1Client>(connection_, token);
}

}  // namespace qel::corvan
