// API version 2: basic-authentication requests whose answers carry the record in the
// "data" field of an envelope; repositories are found by space id and name first.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvan/answer.hpp"
#include "corvan/client.hpp"
#include "corvan/connection.hpp"

namespace qel::corvan {

class v2Client final : public Client {
 public:
  explicit v2Client(Connection connection, std::string username = "", std::string password = "");

  base::Result<Account> GetAccount() override;
  base::Result<AdvancedSettings> GetRepoAdvancedSettings(const std::string& ref, const std::string& branch) override;
  base::Result<BaseRepoSettings> GetRepoBaseSettings(const std::string& ref) override;
  base::Result<RepoRules> GetRepoRules(const std::string& ref, const std::string& branch) override;
  // "user:password"; a token without a colon, or starting with one, is the password of
  // the user "git".
  std::unique_ptr<Client> WithToken(const std::string& token) const override;
  // The account beside the repository's look-up, then the branch's settings: two rounds of
  // requests where one after the other takes three.
  AccountAndSettings GetAccountAndSettings(const std::string& ref, const std::string& branch) override;
  BaseSettingsAndRules GetBaseSettingsAndRules(const std::string& ref, const std::string& branch) override;

 private:
  // The look-up of a repository by space id and name.
  struct RepoQuery {
    Asked asked;
    std::vector<httplib::QueryPair> query;
  };

  std::string authorization() const;
  // GET base path + path and give the envelope's data after the status rules.
  base::Result<Json> getData(const Asked& asked, const std::vector<httplib::QueryPair>& query,
                             const std::string& repo);
  // The same for an answer already received.
  base::Result<Json> dataOf(base::Result<httplib::Response> answer, const Asked& asked, const std::string& repo);
  // getData's payload decoded as T; a payload that does not decode fails with parseFailure
  // wrapping the cause, a null or absent one with noRecordText.
  template <class T>
  base::Result<T> getRecord(const Asked& asked, const std::vector<httplib::QueryPair>& query, const std::string& repo,
                            std::string_view parseFailure, std::string_view noRecordText);
  template <class T>
  base::Result<T> recordOf(base::Result<Json> payload, const Asked& asked, std::string_view parseFailure,
                           std::string_view noRecordText);
  base::Result<RepoQuery> repoQuery(const std::string& ref) const;
  base::Result<Repo> repoFrom(base::Result<Json> payload, const Asked& asked);
  base::Result<Account> accountFrom(base::Result<Json> payload);
  base::Result<BranchPermissionResult> permissionIn(const Repo& repo, const std::string& ref, const std::string& branch);
  base::Result<Repo> getRepo(const std::string& ref);
  base::Result<BranchPermissionResult> getPermission(const std::string& ref, const std::string& branch);

  Connection connection_;
  std::string username_;
  std::string password_;
};

// The advanced settings a branch permission answer stands for.
AdvancedSettings toAdvancedSettings(const BranchPermissionResult& permission);

}  // namespace qel::corvan
