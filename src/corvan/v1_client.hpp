// API version 1: bearer-token requests whose answers are the records themselves.
#pragma once

#include <memory>
#include <string>

#include "corvan/answer.hpp"
#include "corvan/client.hpp"
#include "corvan/connection.hpp"

namespace qel::corvan {

class v1Client final : public Client {
 public:
  explicit v1Client(Connection connection, std::string token = "");

  base::Result<Account> GetAccount() override;
  base::Result<AdvancedSettings> GetRepoAdvancedSettings(const std::string& ref, const std::string& branch) override;
  base::Result<BaseRepoSettings> GetRepoBaseSettings(const std::string& ref) override;
  base::Result<RepoRules> GetRepoRules(const std::string& ref, const std::string& branch) override;
  AccountAndSettings GetAccountAndSettings(const std::string& ref, const std::string& branch) override;
  BaseSettingsAndRules GetBaseSettingsAndRules(const std::string& ref, const std::string& branch) override;
  std::unique_ptr<Client> WithToken(const std::string& token) const override;

 private:
  // GET base path + path; the body is decoded before the status is judged, so a body that
  // is not the record fails whatever the status. A null answer is no record: refused.
  template <class T>
  base::Result<T> get(const Asked& asked, const std::string& repo);
  template <class T>
  base::Result<T> decode(base::Result<httplib::Response> answer, const Asked& asked, const std::string& repo);
  httplib::GetRequest request(const Asked& asked) const;
  base::Result<Account> accountFrom(base::Result<Account> account) const;
  Asked advancedSettings(const std::string& ref) const;
  Asked baseSettings(const std::string& ref) const;
  Asked rules(const std::string& ref) const;
  std::string repoPath(const std::string& ref) const;

  Connection connection_;
  std::string token_;
};

}  // namespace qel::corvan
