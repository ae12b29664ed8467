// What the guarded commit and push would decide from here, gathered without committing or
// pushing anything, and shown as text or as one JSON object.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "corvan/records.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"
#include "repository/repository.hpp"
#include "validators/lines.hpp"

namespace qel::flows {

struct CheckOptions {
  bool all = false;    // count as git commit -a would
  bool push = false;   // judge what git push would do
  bool hooks = false;  // also run the hooks the flow would run
  bool json = false;
};

// The exit statuses: the commit (or push) would pass, would be refused, or the check
// itself could not be made.
enum CheckStatus { kCheckPasses = 0, kCheckRefused = 1, kCheckFailed = 2 };

// A line-limit check as the flow would make it, or why it would not be made.
struct LineSection {
  enum State { Checked, Off, InMerge, MergedCommits, NewBranch };
  State state = Off;
  validators::LineReport report;  // when Checked
};

// One enabled plugin and one hook point.
struct PluginHook {
  std::string plugin;
  std::string hook;
  enum State { Runs, NoHook, NotInstalled, MissingSettings };
  State state = Runs;
  std::string detail;  // the settings check's refusal, for MissingSettings
};

// Hooks run because they were asked for.
struct HookRun {
  std::string hook;
  bool ran = false;     // false: an earlier refusal stops the flow before its hooks
  std::string failure;  // empty when every hook passed
};

struct PushSection {
  std::string remote;
  std::string branch;
  bool newBranch = false;
  std::string mergeLine;  // the merge among the newest two commits: line check and hooks skipped
  LineSection lines;
  std::vector<std::string> allowedUsers;  // empty: everybody
  std::string allowedRefusal;
  bool reviewFlow = false;
  bool reviewCovered = false;
  std::vector<std::string> commands;  // the git runs the flow would make, in order
  std::string ref;                    // the ref on the server that would receive HEAD
  std::string refusal;                // empty when the push would pass
};

struct CheckReport {
  CheckStatus status = kCheckPasses;
  std::string reason;  // the refusal, why the check could not be made, or why it is out of scope
  bool inScope = false;

  std::string server;
  std::string remote;
  std::string repository;
  std::string branch;
  corvan::Account account;
  repository::Account local;
  bool identityMatches = true;
  std::string identityText;  // what the commit flow prints about a mismatch
  std::vector<std::string> identityFixes;

  bool all = false;
  LineSection commit;
  std::string commitRefusal;
  std::optional<PushSection> push;

  std::string requiredRefusal;  // plugins the repository must have enabled and has not
  std::vector<PluginHook> plugins;
  std::optional<HookRun> hookRun;
};

// Asks git and the server what the flows ask, in the same way; runs hooks only when asked.
CheckReport gatherCheck(const git::Runner& runner, const CheckOptions& options);

void printCheck(const CheckReport& report, platform::OutputStream& out);
// The fields in the order the text shows them.
nlohmann::ordered_json checkJson(const CheckReport& report);

}  // namespace qel::flows
