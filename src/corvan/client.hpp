// The client of a Corvan server's API: one interface over the two API versions, and the
// choice between them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "corvan/records.hpp"
#include "httplib/url.hpp"

namespace qel::corvan {

// Version 1 answers 403 on the account with this.
extern const base::ErrorIdentity ErrAccessDenied;

// The rules of a repository for a branch: version 1 gives the rule list (never the flag),
// version 2 only the flag that review is enforced for the branch.
struct RepoRules {
  std::vector<BranchRule> Rules;
  bool ForceReview = false;
};

// Both answers, each with its own failure.
struct AccountAndSettings {
  base::Result<Account> account;
  base::Result<AdvancedSettings> settings;
};

// What the review flow asks of a repository: its record (the default branch) and its rules.
struct BaseSettingsAndRules {
  base::Result<BaseRepoSettings> base;
  base::Result<RepoRules> rules;
};

class Client {
 public:
  virtual ~Client() = default;

  virtual base::Result<Account> GetAccount() = 0;
  // ref is "space/name" (a numeric space id, or the parent path of the repository URL).
  virtual base::Result<AdvancedSettings> GetRepoAdvancedSettings(const std::string& ref,
                                                                 const std::string& branch) = 0;
  virtual base::Result<BaseRepoSettings> GetRepoBaseSettings(const std::string& ref) = 0;
  virtual base::Result<RepoRules> GetRepoRules(const std::string& ref, const std::string& branch) = 0;
  // The account and the repository's settings for the branch, asked side by side: a commit
  // needs both, and over a slow link one round of requests costs what one request does.
  virtual AccountAndSettings GetAccountAndSettings(const std::string& ref, const std::string& branch) = 0;
  // The repository's record and its rules for the branch, side by side where the version
  // allows.
  virtual BaseSettingsAndRules GetBaseSettingsAndRules(const std::string& ref, const std::string& branch) = 0;
  // A client of the same version, endpoint, request builder and base path holding the
  // credentials the token gives; this client is left as it is.
  virtual std::unique_ptr<Client> WithToken(const std::string& token) const = 0;
};

// A version 2 client for exactly "v2", a version 1 client for anything else. The base path
// comes from the version table (the v1 entry for an unknown or empty version). The new
// client has no credentials until WithToken.
std::unique_ptr<Client> NewWithVersion(const httplib::HTTPServer& endpoint, const std::string& version);

}  // namespace qel::corvan
