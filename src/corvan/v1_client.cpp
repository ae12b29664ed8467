/*
 * Fetches the version 1 records with one GET each, sent with a bearer token. An Asked pairs the
 * path of a request with the words that describe it in error messages, and travels with the answer
 * into decode, which yields either the record or an explained failure. The paired calls send both
 * requests through GetAll and then decode each answer by itself, so one can fail while the other
 * stays usable.
 */
#include "corvan/v1_client.hpp"

#include "corvan/decode.hpp"
#include "corvan/status.hpp"

namespace qel::corvan {

v1Client::v1Client(Connection connection, std::string token)
    : connection_(std::move(connection)), token_(std::move(token)) {}

template <class T>
base::Result<T> v1Client::get(const Asked& asked, const std::string& repo) {
  return decode<T>(connection_.get(asked.path, {}, "Bearer " + token_), asked, repo);
}

httplib::GetRequest v1Client::request(const Asked& asked) const {
  return connection_.request(asked.path, {}, "Bearer " + token_);
}

template <class T>
base::Result<T> v1Client::decode(base::Result<httplib::Response> answer, const Asked& asked, const std::string& repo) {
  // A request that got no response ends here with its own error; from here on there is a status
  // and a body to judge.
  TRY_ASSIGN(httplib::Response response, std::move(answer));
  auto record = Decode<std::optional<T>>(response.Body);
  // Judged here but reported after the decoding result. For the account, a 401 with an HTML body
  // gives the decoding error plus the login hint, while a 401 with the body {} decodes and gives
  // the status error.
  auto status = checkStatus(response, connection_, repo);
  if (!record) {
    // The decoding failure is the report, but a refusal's cause still deserves its hint.
    if (!status && status.error().hint()) return base::fail(record.error().withHint(*status.error().hint()));
    return base::fail(unusableBody(record.error(), connection_, asked, response));
  }
  // Comes before the null check, so that a 404 whose body is null is reported as a refusal and not
  // as an empty answer.
  if (!status) return base::fail(refusedStatus(status.error(), connection_, asked, response));
  // A null answer would read as a record of zeros: every limit off, an account of nobody.
  if (!*record) return base::fail(noRecord(connection_, asked));
  return std::move(**record);
}

std::string v1Client::repoPath(const std::string& ref) const { return "/repos/" + httplib::PathEscape(ref); }

namespace {
const Asked kAccount{"/user", "account"};
}  // namespace

base::Result<Account> v1Client::GetAccount() { return accountFrom(get<Account>(kAccount, "")); }

// Shared by the single and the paired account call, so both refuse an answer such as {}, which
// decodes without error but leaves Uid empty.
base::Result<Account> v1Client::accountFrom(base::Result<Account> account) const {
  TRY(account);
  // Nobody's account would have the user set an empty name to match it.
  if (account->Uid.empty()) return base::fail(noRecord(connection_, kAccount));
  return account;
}

Asked v1Client::advancedSettings(const std::string& ref) const {
  return {repoPath(ref) + "/settings/advanced", "settings for " + ref};
}

base::Result<AdvancedSettings> v1Client::GetRepoAdvancedSettings(const std::string& ref, const std::string&) {
  return get<AdvancedSettings>(advancedSettings(ref), ref);
}

Asked v1Client::baseSettings(const std::string& ref) const { return {repoPath(ref), "repository record for " + ref}; }

Asked v1Client::rules(const std::string& ref) const { return {repoPath(ref) + "/rules", "branch rules for " + ref}; }

base::Result<BaseRepoSettings> v1Client::GetRepoBaseSettings(const std::string& ref) {
  return get<BaseRepoSettings>(baseSettings(ref), ref);
}

base::Result<RepoRules> v1Client::GetRepoRules(const std::string& ref, const std::string&) {
  TRY_ASSIGN(std::vector<BranchRule> list, get<std::vector<BranchRule>>(rules(ref), ref));
  // Version 1 carries its policy in the list, so the flag beside it is a constant false; version 2
  // does the reverse.
  return RepoRules{std::move(list), false};
}

BaseSettingsAndRules v1Client::GetBaseSettingsAndRules(const std::string& ref, const std::string&) {
  const Asked base = baseSettings(ref);
  const Asked listed = rules(ref);
  // The answers are read by position: index 0 belongs to the first request and index 1 to the
  // second, so both lists must keep the same order.
  auto answers = connection_.client->GetAll({request(base), request(listed)});
  // The "not asked" failure only fills the slot until the list is decoded; both branches below
  // replace it.
  BaseSettingsAndRules both{decode<BaseRepoSettings>(std::move(answers[0]), base, ref), base::fail("not asked")};
  auto list = decode<std::vector<BranchRule>>(std::move(answers[1]), listed, ref);
  if (list) {
    both.rules = RepoRules{std::move(*list), false};
  } else {
    both.rules = base::fail(list.error());
  }
  return both;
}

AccountAndSettings v1Client::GetAccountAndSettings(const std::string& ref, const std::string&) {
  const Asked settings = advancedSettings(ref);
  auto answers = connection_.client->GetAll({request(kAccount), request(settings)});
  return {accountFrom(decode<Account>(std::move(answers[0]), kAccount, "")),
          decode<AdvancedSettings>(std::move(answers[1]), settings, ref)};
}

// The connection is copied into a new client, and this one keeps its own token.
std::unique_ptr<Client> v1Client::WithToken(const std::string& token) const {
  return std::make_unique<v1Client>(connection_, token);
}

}  // namespace qel::corvan
