// The JSON records of the Corvan server API, versions 1 and 2, as the client reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qel::corvan {

// Payload values kept as they came (any JSON value), in their original key order.
using Json = nlohmann::ordered_json;

// The signed-in user. Version 1 sends it as is; version 2 fills Uid and Email from User.
struct Account {
  int64_t Id = 0;
  std::string Uid;
  std::string Email;
  std::string DisplayName;
  bool Admin = false;
  bool Blocked = false;
  int64_t Created = 0;
  int64_t Updated = 0;
};

// Version 2 user; Password is never read from JSON.
struct User {
  int64_t ID = 0;
  std::string Account;
  std::string Email;
  std::string Password;
  bool IsAdmin = false;
};

// Version 2: the data of the account answer.
struct AccountData {
  std::optional<corvan::User> User;
};

// Version 2: the envelope around every answer.
struct APIResponse {
  std::string Code;
  std::string Message;
  std::string TraceID;
  Json Data;  // null when absent
};

// Version 2: a repository found by space and name.
struct Repo {
  uint64_t ID = 0;
  uint64_t SpaceID = 0;
  std::string Identifier;
  std::string DefaultBranch;
};

struct BaseRepoSettings {
  int64_t ID = 0;
  int64_t ParentID = 0;
  std::string Identifier;
  std::string Path;
  std::string Description;
  int64_t CreatedBy = 0;
  int64_t Created = 0;
  int64_t Updated = 0;
  int64_t Size = 0;
  int64_t SizeUpdated = 0;
  std::string DefaultBranch;
  int64_t ForkID = 0;
  int64_t NumForks = 0;
  int64_t NumPulls = 0;
  int64_t NumClosedPulls = 0;
  int64_t NumOpenPulls = 0;
  int64_t NumMergedPulls = 0;
  int64_t State = 0;
  std::string GitURL;
  std::string GitSSHURL;
  bool IsPublic = false;
  bool Importing = false;
  std::string UID;
};

// The repository policy the client enforces.
struct AdvancedSettings {
  bool PlFlowEnabled = false;
  bool CommitLimitEnabled = false;
  int64_t CommitLimitTotalLines = 0;
  int64_t CommitLimitAddLines = 0;
  int64_t CommitLimitDeleteLines = 0;
  int64_t CommitLimitUpdateLines = 0;
  bool PushLimitEnabled = false;
  int64_t PushLimitTotalLines = 0;
  int64_t PushLimitAddLines = 0;
  int64_t PushLimitDeleteLines = 0;
  int64_t PushLimitUpdateLines = 0;
  std::vector<std::string> PpmCreateUsers;
  std::vector<std::string> PpmHandleUsers;
};

// Version 2: the policy answer for one branch.
struct BranchPermissionResult {
  std::vector<std::string> CreateUser;
  std::vector<std::string> DeleteUser;
  std::vector<std::string> UpdateUser;
  std::vector<std::string> ForcePushUser;
  std::vector<std::string> SourceBranch;
  std::vector<std::string> TargetBranch;
  std::vector<std::string> PpmCreateUser;
  std::vector<std::string> PpmHandleUser;
  int64_t CommitLine = 0;
  int64_t PushLine = 0;
  int64_t ForceReview = 0;
  int64_t ReviewFlowID = 0;
};

// ---- Version 1 branch rules --------------------------------------------------------

using StateKind = std::string;

struct RulePattern {
  bool Default = false;
  std::vector<std::string> Include;
  std::vector<std::string> Exclude;
};

struct RuleApprovals {
  int64_t RequireMinimumCount = 0;
  bool RequireLatestCommit = false;
};

struct RuleStatusChecks {
  Json RequireUids;
};

struct RulePullReq {
  RuleApprovals Approvals;
  Json Comments;
  RuleStatusChecks StatusChecks;
  Json Merge;
};

struct RuleLifecycle {
  bool CreateForbidden = false;
  bool DeleteForbidden = false;
  bool UpdateForbidden = false;
};

struct RuleDefinition {
  Json Bypass;
  RulePullReq PullReq;
  RuleLifecycle Lifecycle;
};

struct RuleCreatedBy {
  int64_t Id = 0;
  std::string Uid;
  std::string DisplayName;
  std::string Email;
  std::string Type;
  int64_t Created = 0;
  int64_t Updated = 0;
};

struct BranchRule {
  int64_t Created = 0;
  int64_t Updated = 0;
  std::string Identifier;
  std::string Description;
  std::string Type;
  StateKind State;
  RulePattern Pattern;
  RuleDefinition Definition;
  RuleCreatedBy CreatedBy;
  bool Buildin = false;
  Json Users;
  Json UserGroups;
  std::string UID;
};

}  // namespace qel::corvan
