// git push: the guarded flow for a remote on a configured server, and plain git push otherwise.
#include "flows/push.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/background.hpp"
#include "flows/plugin_hook.hpp"
#include "flows/push_args.hpp"
#include "flows/push_hook.hpp"
#include "flows/push_plan.hpp"
#include "flows/push_target.hpp"
#include "flows/scope_triage.hpp"
#include "log/display.hpp"
#include "log/log.hpp"
#include "plugin/site.hpp"
#include "repository/repository.hpp"
#include "repository/review_hint.hpp"
#include "runtime/runtime.hpp"
#include "validators/exclusion.hpp"
#include "validators/lines.hpp"

namespace qel::flows {
namespace {

base::Status plainPush(const git::Runner& runner, const std::vector<std::string>& args) {
  return runner.Run("push", args);
}

base::Status runPlannedGit(const git::Runner& runner, repository::GitRemoter& remote, const PushPlan& plan) {
  for (const GitRun& run : plan.runs) {
    if (run.name == "pull") {
      log::infof("pull remote code: pull --no-rebase {} {}", remote.Name(), plan.branch);
    }
    TRY(runner.RunWithQel(run.name, remote.Protocol(), run.args));
  }
  return base::ok();
}

base::Status checkPushLimit(const git::Runner& runner, const PushPlan& plan) {
  validators::ValidatorList list;
  for (const MeasuredBranch& branch : plan.measured) {
    if (!branch.counted()) continue;
    if (list.empty()) {
      log::info("push limit enabled");
      log::infof("push line threshold: {}", branch.settings.PushLimitTotalLines);
    }
    list.push_back(std::make_unique<validators::PushLinesValidator>(runner, ignore::Request{plan.uid, branch.branch},
                                                                    branch.from, branch.to,
                                                                    branch.settings.PushLimitTotalLines));
  }
  return validators::RunValidators(list);
}

// The line limit of every branch whose newest commits hold no merge, then the "pre-push"
// hooks unless HEAD's newest commits hold one: merged work was measured and hooked where it
// was written.
base::Status checkPushedLines(const git::Runner& runner, const PushPlan& plan) {
  if (!plan.mergeLine.empty()) {
    log::infof("find merge commit: {}", plan.mergeLine);
    log::info("skip checks for merged commits");
  }
  TRY(checkPushLimit(runner, plan));
  if (!plan.mergeLine.empty()) return base::ok();
  log::info("execute pre-push hook");
  const RepoPluginFacts* known = plan.pluginFacts.valid() ? &plan.pluginFacts.get() : nullptr;
  if (auto hooked = execPluginHook(runner, "pre-push", plan.quiet, {}, known); !hooked) {
    log::error(hooked.error().message());
    return hooked;
  }
  return base::ok();
}

base::Status runReview(const git::Runner& runner, repository::GitRemoter& remote, const PushPlan& plan) {
  log::info("execute plenar flow push");
  if (plan.reviewCovered) log::infof("plenar flow push branch {}", plan.branch);
  if (plan.dryRun) {
    // The pull would merge into the local branch; a dry run leaves it as it is.
    log::infof("dry run: skip pull remote code: pull --no-rebase {} {}", remote.Name(), plan.branch);
  }
  TRY(runPlannedGit(runner, remote, plan));
  if (!plan.dryRun) {
    // git's own report names the ref without saying why the branch then looks unpushed.
    platform::standardError()->write(fmt::format(
        "hint: pushed for review to {0}; {1} stays ahead of {2}/{1} until the review is merged\n", plan.reviewRef,
        plan.branch, remote.Name()));
  }
  return base::ok();
}

// The user's push as typed, with the tool's hooks folder: its pre-push hook judges the refs
// git is about to send, on git's own connection.
base::Result<PushHooks> hooksFor(const git::Runner& runner, repository::GitRemoter& remote, const PushPlan& plan) {
  PushHandover handover;
  handover.remote = remote.Name();
  handover.branch = plan.branch;
  handover.uid = plan.uid;
  handover.settings = plan.settings;
  handover.namedTags = plan.path == PushPlan::Path::NamedTags;
  handover.refspecs = plan.refspecs;
  handover.quiet = plan.quiet;
  handover.userHooks = plan.userHooks;
  handover.startedIn = plugin::StartedIn(runner);
  handover.pending = plan.pendingServer.valid();
  handover.pusher = platform::processId();
  return PushHooks::make(handover, runtime::current().Command->Path);
}

base::Status pushJudgedInHook(const git::Runner& runner, repository::GitRemoter& remote, const PushPlan& plan,
                              const PushHooks& hooks) {
  if (plan.path == PushPlan::Path::NamedTags) log::info("execute normal push with qel credential");
  base::Status pushed = runner.RunWithQel("push", remote.Protocol(), plan.runs.front().args, hooks.gitOptions());
  // The hook has said why; the push ends as the checks end it (a plugin's hook's status, or 1).
  if (auto status = hooks.refusedStatus(); !pushed && status) return base::fail(base::Error::exitStatus(*status));
  return pushed;
}

// A push without refspecs whose last answer took the review flow, with the push limit on,
// lists the server's refs from its start: the count needs them before the pull, and would
// otherwise wait for the answer to ask them.
struct EarlyListing {
  repository::ReviewHint hint;
  std::shared_future<base::Result<git::ServerCommits>> listed;
};

EarlyListing listEarlyIfHinted(const git::Runner& runner, repository::Repository& repo,
                               repository::GitRemoter& remote, const PushArgs& line) {
  EarlyListing early{repository::ReviewHint(repo.GitDir(), remote.Name(), repo.CheckedOut()), {}};
  if (early.hint.Expected() && line.refspecs.empty() && !line.dryRun) {
    early.listed = base::inBackground([&runner, &remote] { return listServerCommits(runner, remote); }).share();
  }
  return early;
}

// git connects while the server answers; the answer goes to the hook, which waits for it,
// the moment it arrives. An answer that names the review flow sends that flow's own questions
// at once, while git goes on to the hook that stops it.
base::Status pushWhileServerAnswers(const git::Runner& runner, repository::GitRemoter& remote, const PushPlan& plan,
                                    const PushHooks& hooks, const EarlyListing& early, Learned& learned) {
  auto handOver = [&runner, &remote, &hooks, &early, &learned, answer = plan.pendingServer] {
    if (auto handed = hooks.handServerAnswer(answer.get()); !handed) {
      log::debugf("cannot hand the server's answer to the push's hook: {}", handed.error().message());
    }
    const bool review = takesReviewFlow(answer.get());
    if (answer.get().settings) early.hint.Remember(review && answer.get().settings->PushLimitEnabled);
    if (review) askReviewQuestions(runner, remote, *answer.get().settings, learned, early.listed);
  };
  std::thread handing;
  try {
    handing = std::thread(handOver);
  } catch (const std::system_error&) {
    handOver();  // no thread to be had: the answer first, then git
  }
  base::Status pushed = pushJudgedInHook(runner, remote, plan, hooks);
  if (handing.joinable()) handing.join();
  return pushed;
}

base::Status runPushPlan(const git::Runner& runner, repository::GitRemoter& remote, const PushPlan& plan) {
  TRY(refuseIfDenied(plan));
  switch (plan.path) {
    case PushPlan::Path::GitRefuses:
      return runPlannedGit(runner, remote, plan);
    case PushPlan::Path::NamedTags:
      log::info("execute normal push with qel credential");
      return runPlannedGit(runner, remote, plan);
    case PushPlan::Path::NewBranch:
      log::info("push new branch directly");
      return runPlannedGit(runner, remote, plan);
    case PushPlan::Path::Checked:
    case PushPlan::Path::Review:
      break;
  }
  TRY(checkPlannedBranches(runner, plan));
  if (plan.path == PushPlan::Path::Review) return runReview(runner, remote, plan);
  log::info("execute normal push with plenar flow disabled");
  return runPlannedGit(runner, remote, plan);
}

// A URL named in place of a remote: out of scope it is plain git; on a configured server the
// plan would need a remote's tracking refs and name, so the push is refused with a way out.
base::Status pushToUrl(const git::Runner& runner, const std::string& url, const std::vector<std::string>& args) {
  // git rewrites a typed URL by url.<base>.insteadOf as it does a remote's.
  git::OutputResult rewritten = runner.Output("ls-remote", {"--get-url", url});
  if (git::ConfiguredServerOf(runner.Config.Remotes, rewritten ? rewritten.text : url) != nullptr) {
    log::warn("a push to a Corvan server by its URL cannot be checked; add it as a remote "
              "(git remote add NAME URL) and push to that remote");
    return base::fail(fmt::format("denied push to {}", log::printable(url)));
  }
  log::debug("origin remote is not in scope");
  log::debug("execute normal push");
  return plainPush(runner, args);
}

}  // namespace

base::Status refuseIfDenied(const PushPlan& plan) {
  if (!plan.denied()) return base::ok();
  log::warn(plan.deniedWhy);
  return base::fail(plan.refusal);
}

base::Status checkPlannedBranches(const git::Runner& runner, const PushPlan& plan) {
  TRY(checkPushedLines(runner, plan));
  return checkAllowedPushers(plan);
}

base::Status doPush(const git::Runner& runner, const std::vector<std::string>& args) {
  // Without a configured server nothing is in scope, whatever the push names.
  if (runner.Config.Remotes.empty()) return plainPush(runner, args);
  using repository::Repository;
  TRY_ASSIGN(Repository repo, Repository::New(runner, Repository::BranchQuestion::Beside));
  const PushArgs line = parsePushArgs(args);
  const PushTarget target = selectPushTarget(runner, repo, line);
  if (!target.url.empty()) return pushToUrl(runner, target.url, args);
  repository::GitRemoter* remote = nullptr;
  // The push goes to the remote's push URLs, which may differ from the ones it fetches from.
  if (!repo.IsLocal() && target.remote != nullptr) {
    TRY_ASSIGN(remote, repo.GetPushRemote(target.remote->Name()));
  }
  const PlainGitWords words{{}, {"push without any remote"}, {"origin remote is not in scope", "execute normal push"}};
  if (staysPlainGit(repository::ScopeOf(repo, remote), words)) return plainPush(runner, args);
  const EarlyListing early = listEarlyIfHinted(runner, repo, *remote, line);
  TRY_ASSIGN(PushPlan plan, planPush(runner, repo, *remote, args, Judging::InPushHook));
  if (!plan.judgedInHook) return runPushPlan(runner, *remote, plan);
  Learned learned;
  if (auto hooks = hooksFor(runner, *remote, plan)) {
    if (!plan.pendingServer.valid()) return pushJudgedInHook(runner, *remote, plan, *hooks);
    base::Status pushed = pushWhileServerAnswers(runner, *remote, plan, *hooks, early, learned);
    if (pushed) return pushed;
    learned.updates = hooks->stoppedGit();
    if (!learned.updates) return pushed;
    // The server's answer takes the push another way (the review flow), or is a failure the
    // plan reports: git was stopped before it sent anything.
    learned.server = plan.pendingServer.get();
  } else {
    // Without a hooks folder (a temporary folder that cannot be written) git is asked first.
    log::debugf("cannot make the push's hooks folder: {}", hooks.error().message());
    if (plan.pendingServer.valid()) learned.server = plan.pendingServer.get();
  }
  if (!learned.held && early.listed.valid()) {
    if (auto held = early.listed.get()) learned.held = std::move(*held);
  }
  TRY_ASSIGN(plan, planPush(runner, repo, *remote, args, Judging::BeforePush, std::move(learned)));
  return runPushPlan(runner, *remote, plan);
}

}  // namespace qel::flows
