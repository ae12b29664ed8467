// Gathering what the commit and push flows would decide, through the flows' own decisions
// (scope, identity, line counting, push path, review refs), without committing or pushing.
#include "flows/check_report.hpp"

#include <fmt/format.h>

#include "flows/commit.hpp"
#include "flows/plugin_hook.hpp"
#include "flows/push.hpp"
#include "flows/push_plan.hpp"
#include "flows/push_target.hpp"
#include "flows/scope_triage.hpp"
#include "log/display.hpp"
#include "repository/remote_choice.hpp"
#include "plugin/manager.hpp"
#include "plugin/repo.hpp"

namespace qel::flows {
namespace {

// A failure that stops the check, reworded to say what could not be asked; git's own words
// when a query of git failed.
template <class T>
base::Result<T> need(base::Result<T> result, std::string_view what) {
  if (result) return result;
  const base::Error& error = result.error();
  std::string words = error.childWords().value_or("");
  while (!words.empty() && words.back() == '\n') words.pop_back();
  return base::fail(fmt::format("{}: {}", what, words.empty() ? error.message() : words));
}

void refuse(CheckReport& report, const std::string& reason) {
  if (report.status != kCheckPasses) return;  // the first refusal is the one the flow meets
  report.status = kCheckRefused;
  report.reason = reason;
}

const config::Plugin* configEntry(const git::Runner& runner, const std::string& name) {
  auto found = runner.Config.Plugins.find(name);
  return found == runner.Config.Plugins.end() ? nullptr : &found->second;
}

// Which enabled plugins would run each hook point, without refreshing them.
base::Status listHooks(const git::Runner& runner, const std::vector<std::string>& hooks, CheckReport& report) {
  TRY_ASSIGN(plugin::Manager manager, need(plugin::NewManager(plugin::RunnerStreams(runner)), "cannot list the plugins"));
  TRY_ASSIGN(plugin::RepoPluginManager repo,
             need(plugin::NewRepoPluginManager(runner), "cannot read the enabled plugins"));
  if (auto required = requirePlugins(runner, repo); !required) report.requiredRefusal = required.error().message();
  for (const std::string& name : repo.List()) {
    auto installed = manager.Get(name);
    for (const std::string& hook : hooks) {
      PluginHook entry;
      entry.plugin = name;
      entry.hook = hook;
      if (!installed) {
        entry.state = PluginHook::NotInstalled;
      } else if (!installed->ExistMethod(hook)) {
        entry.state = PluginHook::NoHook;
      } else if (auto valid = installed->Validate(configEntry(runner, name)); !valid) {
        entry.state = PluginHook::MissingSettings;
        entry.detail = valid.error().message();
      }
      report.plugins.push_back(std::move(entry));
    }
  }
  return base::ok();
}

// Runs the hook point as the flow would, when nothing before it refuses; the hooks' failure.
std::string runHooks(const git::Runner& runner, const std::string& hook, bool reached, CheckReport& report) {
  HookRun run;
  run.hook = hook;
  run.ran = reached;
  if (reached) {
    auto hooked = hook == "pre-commit" ? preCommitHooks(runner, report.all, false) : execPluginHook(runner, hook, false);
    if (!hooked) {
      run.failure = fmt::format("{} hooks failed: {}", hook, hooked.error().message());
    }
  }
  report.hookRun = run;
  return run.failure;
}

base::Status gatherCommit(const git::Runner& runner, const corvan::AdvancedSettings& settings,
                          const CheckOptions& options, CheckReport& report) {
  report.all = options.all;
  // The same scan the commit flow makes of its command line.
  const CommitArgs scan = parseCommitArgs(options.all ? std::vector<std::string>{"-a"} : std::vector<std::string>{});
  switch (commitLineCheck(runner.InMerge(), settings)) {
    case CommitLineCheck::InMerge:
      report.commit.state = LineSection::InMerge;
      break;
    case CommitLineCheck::Off:
      report.commit.state = LineSection::Off;
      break;
    case CommitLineCheck::On: {
      const ignore::Request request{report.account.Uid, report.branch};
      TRY_ASSIGN(auto validator, need(commitLinesValidator(runner, settings, request, scan), "cannot measure the commit"));
      TRY_ASSIGN(report.commit.report, need(validator->Report(), "cannot measure the commit"));
      report.commit.state = LineSection::Checked;
      break;
    }
  }
  // In the order the commit flow meets them.
  if (!report.identityMatches) {
    report.commitRefusal = "invalid account";
  } else if (!report.commit.report.refusal.empty()) {
    report.commitRefusal = report.commit.report.refusal;
  } else if (!report.requiredRefusal.empty()) {
    report.commitRefusal = report.requiredRefusal;
  }
  return base::ok();
}

// The lines of each branch the plan counts; the current branch's report is the one shown.
base::Status countPushedLines(const git::Runner& runner, const PushPlan& plan, PushSection& push) {
  for (const MeasuredBranch& branch : plan.measured) {
    if (!branch.counted()) continue;
    validators::PushLinesValidator validator(runner, ignore::Request{plan.uid, branch.branch}, branch.from, branch.to,
                                             branch.settings.PushLimitTotalLines);
    TRY_ASSIGN(validators::LineReport counted, need(validator.Report(), "cannot measure the push"));
    if (push.refusal.empty()) push.refusal = counted.refusal;
    if (branch.branch == push.branch || push.lines.state != LineSection::Checked) {
      push.lines.report = std::move(counted);
      push.lines.state = LineSection::Checked;
    }
  }
  return base::ok();
}

base::Status gatherPush(const git::Runner& runner, repository::Repository& repo, repository::GitRemoter& remote,
                        const CheckOptions& options, CheckReport& report) {
  PushSection& push = report.push.emplace();
  push.remote = remote.Name();
  push.branch = repo.CheckedOut();
  // What a plain `git push` would do: the flow's own plan.
  base::Result<PushPlan> planned = planPush(runner, repo, remote, {});
  const bool onBranchWithCommits =
      !push.branch.empty() && runner.Check("rev-parse", {"-q", "--verify", "refs/heads/" + push.branch});
  if (!planned && !onBranchWithCommits && planned.error().exitCode()) {
    // On a detached HEAD or an unborn branch git itself refuses the push: its words are the
    // refusal.
    const std::string words = planned.error().childWords().value_or(planned.error().message());
    push.refusal = words.substr(0, words.find('\n'));
    return base::ok();
  }
  TRY_ASSIGN(PushPlan plan, need(std::move(planned), "cannot plan the push"));
  for (const GitRun& run : plan.runs) push.commands.push_back(run.text());
  if (plan.denied()) {
    push.refusal = plan.refusal;
    return base::ok();
  }
  if (plan.path == PushPlan::Path::NewBranch) {
    // A new branch is pushed as it is, without any check or hook.
    push.newBranch = true;
    push.lines.state = LineSection::NewBranch;
    push.ref = "refs/heads/" + push.branch;
    return base::ok();
  }
  push.mergeLine = plan.mergeLine;
  if (!plan.mergeLine.empty()) push.lines.state = LineSection::MergedCommits;
  TRY(countPushedLines(runner, plan, push));
  if (plan.mergeLine.empty()) {
    if (push.refusal.empty()) push.refusal = report.requiredRefusal;
    if (options.hooks) {
      std::string failure = runHooks(runner, "pre-push", push.refusal.empty(), report);
      if (push.refusal.empty()) push.refusal = failure;
    }
  }
  push.allowedUsers = plan.settings.PpmCreateUsers;
  if (auto allowed = checkAllowedPushers(plan); !allowed) {
    push.allowedRefusal = allowed.error().message();
    if (push.refusal.empty()) push.refusal = push.allowedRefusal;
  }
  push.reviewFlow = plan.path == PushPlan::Path::Review;
  push.reviewCovered = plan.reviewCovered;
  push.ref = push.reviewFlow ? plan.reviewRef : "refs/heads/" + push.branch;
  return base::ok();
}

base::Status gather(const git::Runner& runner, const CheckOptions& options, CheckReport& report) {
  TRY_ASSIGN(repository::Repository repo, need(repository::Repository::New(runner), "not in a git repository"));
  // A push is judged against the remote git push would choose, as the push flow judges it.
  repository::GitRemoter* remote = nullptr;
  if (!repo.IsLocal()) remote = options.push ? selectPushTarget(runner, repo, PushArgs{}).remote : repo.GetDefaultRemote();
  if (remote != nullptr) report.remote = remote->Name();
  const std::string offServer =
      remote == nullptr ? "" : fmt::format("remote {} is on no configured server", log::printable(remote->Name()));
  const PlainGitWords reasons{{"the repository has no remote"}, {"no remote to judge by"}, {offServer}};
  if (const std::vector<std::string>* why = whyPlainGit(repository::ScopeOf(repo, remote), reasons)) {
    report.reason = why->front();
    return base::ok();
  }
  report.inScope = true;
  report.server = remote->Server();
  report.repository = remote->RepoRef();
  report.branch = repo.GetCurrent().Branch;
  const std::string where = fmt::format("cannot ask {}", report.server);
  corvan::AccountAndSettings server = remote->AccountAndSettings();
  TRY_ASSIGN(report.account, need(std::move(server.account), where));
  report.local = repo.GetAccount();
  platform::BufferStream identity;
  report.identityMatches = identityMatches(report.local, report.account, identity);
  report.identityText = identity.data();
  report.identityFixes = identityFixes(report.account);
  TRY_ASSIGN(corvan::AdvancedSettings settings, need(std::move(server.settings), where));

  std::vector<std::string> hooks = {"pre-commit"};
  if (options.push) hooks.push_back("pre-push");
  TRY(listHooks(runner, hooks, report));
  TRY(gatherCommit(runner, settings, options, report));
  if (options.push) {
    // The push goes to the remote's push URLs.
    TRY_ASSIGN(repository::GitRemoter * pushRemote, need(repo.GetPushRemote(remote->Name()), "cannot judge the push"));
    if (!pushRemote->InScope()) {
      // Its push URLs lead off every server: the push is plain git's.
      PushSection& push = report.push.emplace();
      push.remote = remote->Name();
      push.branch = report.branch;
      push.commands = {"git push"};
      return base::ok();
    }
    TRY(gatherPush(runner, repo, *pushRemote, options, report));
    if (!report.push->refusal.empty()) refuse(report, report.push->refusal);
    return base::ok();
  }
  if (!report.commitRefusal.empty()) refuse(report, report.commitRefusal);
  if (options.hooks) {
    std::string failure = runHooks(runner, "pre-commit", report.status == kCheckPasses, report);
    if (!failure.empty()) refuse(report, failure);
  }
  return base::ok();
}

}  // namespace

CheckReport gatherCheck(const git::Runner& runner, const CheckOptions& options) {
  CheckReport report;
  if (auto gathered = gather(runner, options, report); !gathered) {
    CheckReport failed;
    failed.status = kCheckFailed;
    failed.reason = gathered.error().message();
    return failed;
  }
  return report;
}

}  // namespace qel::flows
