#include "flows/push_plan.hpp"

#include <fmt/format.h>

#include <future>

#include "base/background.hpp"

#include "flows/push.hpp"
#include "flows/push_helper.hpp"
#include "flows/push_args.hpp"
#include "flows/push_hook.hpp"
#include "git/push_updates.hpp"
#include "log/display.hpp"
#include "repository/remote_choice.hpp"
#include "validators/allowed_user.hpp"

namespace qel::flows {
namespace {

constexpr std::string_view kHeads = "refs/heads/";
constexpr std::string_view kTags = "refs/tags/";

// A run of the tool's own line (the shortcut's, the review flow's): a dry run when the user
// asked for one, and never a push of submodules, which the configuration might otherwise
// ask for.
std::vector<std::string> ownLine(const PushPlan& plan, std::vector<std::string> args) {
  if (plan.submodulesAsked) args.insert(args.begin(), "--recurse-submodules=check");
  if (plan.dryRun) args.insert(args.begin(), "--dry-run");
  return args;
}

void deny(PushPlan& plan, std::string ref, std::string why) {
  if (plan.denied()) return;  // the first refusal is the one reported
  plan.refusal = fmt::format("denied push ref {}", ref);
  plan.deniedRef = std::move(ref);
  plan.deniedWhy = std::move(why);
}

// A mirror push may delete or rewrite any ref on the server, which no check can judge.
bool mirrorConfigured(const git::Runner& runner, const std::string& remote) {
  git::OutputResult set = runner.Output("config", {"--bool", fmt::format("remote.{}.mirror", remote)});
  return set && set.text == "true";
}

// The submodule mode git push takes from its configuration: the later of
// push.recurseSubmodules and submodule.recurse (true meaning on-demand).
std::string configuredSubmoduleMode(const git::Runner& runner) {
  git::OutputResult set =
      runner.Output("config", {"--get-regexp", "^(push\\.recursesubmodules|submodule\\.recurse)$"});
  if (!set || set.text.empty()) return "no";
  const std::string last = set.text.substr(set.text.rfind('\n') + 1);
  const size_t blank = last.find(' ');
  const std::string key = last.substr(0, blank);
  const std::string value = blank == std::string::npos ? "true" : last.substr(blank + 1);
  if (key == "push.recursesubmodules") return value;
  git::OutputResult on = runner.Output("config", {"--type=bool", "--get", "submodule.recurse"});
  return on && on.text == "true" ? "on-demand" : "no";
}

// The refspec the user wrote that yields an update, for the refusal to name it: the one
// whose source or destination is the update's, else the destination git reported.
std::string writtenRefspec(const std::vector<std::string>& refspecs, const git::RefUpdate& update) {
  auto names = [](const std::string& ref, std::string_view name) {
    return !name.empty() && (ref == name || ref == std::string(kHeads) + std::string(name) ||
                             ref == std::string(kTags) + std::string(name));
  };
  for (const std::string& refspec : refspecs) {
    const std::string_view spec = std::string_view(refspec).substr(refspec.starts_with("+") ? 1 : 0);
    const size_t colon = spec.rfind(':');
    const std::string_view source = spec.substr(0, colon);
    const std::string_view destination = colon == std::string_view::npos ? spec : spec.substr(colon + 1);
    if (names(update.source, source) || names(update.destination, destination)) return refspec;
  }
  return git::shortRefName(update.destination);
}

// Each refspec typed must send a tag: its source (or, for a deletion, the ref it deletes) is
// judged as typed, the way the server's policy names refs.
void judgeNamedRefspecs(const git::Runner& runner, PushPlan& plan, const std::vector<std::string>& refspecs) {
  for (const std::string& refspec : refspecs) {
    const std::string_view spec = std::string_view(refspec).substr(refspec.starts_with("+") ? 1 : 0);
    const std::string source(spec.substr(0, spec.rfind(':')));
    if (source.empty()) {
      deny(plan, refspec, "a push that deletes a ref cannot be checked");
    } else if (runner.GetRefType(source) != git::RefTypeTag) {
      deny(plan, refspec, "only tags can be pushed directly");
    }
  }
}

}  // namespace

// Every ref a push naming refspecs changes must be a tag, created or moved.
void judgeNamedUpdates(PushPlan& plan, const std::vector<std::string>& refspecs,
                       const std::vector<git::RefUpdate>& updates) {
  for (const auto& update : updates) {
    if (!update.changes()) continue;
    if (update.kind == git::RefUpdate::Kind::Deleted) {
      deny(plan, writtenRefspec(refspecs, update), "a push that deletes a ref cannot be checked");
    } else if (!update.destination.starts_with(kTags)) {
      deny(plan, writtenRefspec(refspecs, update), "only tags can be pushed directly");
    }
  }
}

namespace {

base::Status measureBranchUpdate(const git::Runner& runner, const SettingsFor& settingsFor, git::ServerCommits& held,
                                 const git::RefUpdate& update, PushPlan& plan) {
  MeasuredBranch measured;
  measured.branch = std::string(std::string_view(update.destination).substr(kHeads.size()));
  TRY_ASSIGN(measured.to, git::SentCommit(runner, update));
  // The current branch's tip is HEAD's commit, whose newest commits the plan has looked at.
  const bool sendsHead = !plan.branch.empty() && (update.source == std::string(kHeads) + plan.branch || update.source == "HEAD");
  if (sendsHead && plan.headLooked) {
    measured.mergeLine = plan.mergeLine;
  } else {
    auto merge = mergeCommitLine(runner, measured.to);
    if (!merge) return base::fail(merge.error().message());
    measured.mergeLine = merge->value_or("");
  }
  if (measured.branch == plan.branch) {
    measured.settings = plan.settings;
  } else {
    TRY_ASSIGN(measured.settings, settingsFor(measured.branch));
  }
  // Where the count starts is asked only of a branch that is counted.
  if (measured.counted()) {
    TRY_ASSIGN(measured.from, git::CountBase(runner, held, update, measured.to));
  }
  plan.measured.push_back(std::move(measured));
  return base::ok();
}

}  // namespace

base::Status judgeBranchUpdates(const git::Runner& runner, const SettingsFor& settingsFor, git::ServerCommits& held,
                                const std::vector<git::RefUpdate>& updates, PushPlan& plan) {
  for (const auto& update : updates) {
    if (!update.changes()) continue;
    const std::string name = git::shortRefName(update.destination);
    if (update.kind == git::RefUpdate::Kind::Deleted) {
      deny(plan, name, "a push that deletes a ref cannot be checked");
    } else if (update.destination.starts_with(kHeads)) {
      TRY(measureBranchUpdate(runner, settingsFor, held, update, plan));
    } else if (!update.destination.starts_with(kTags)) {
      deny(plan, name, "only branches and tags can be pushed to a Corvan server");
    }
  }
  return base::ok();
}

bool createsCurrentBranchOnly(const std::vector<git::RefUpdate>& updates, const std::string& branch) {
  if (branch.empty()) return false;
  const std::string ref = std::string(kHeads) + branch;
  size_t changing = 0;
  bool creates = false;
  for (const auto& update : updates) {
    if (!update.changes()) continue;
    ++changing;
    creates = update.kind == git::RefUpdate::Kind::Created && update.source == ref && update.destination == ref;
  }
  return changing == 1 && creates;
}

namespace {

// The review flow sends HEAD alone; anything else the command line asks for is refused
// rather than silently left behind.
void refuseBeyondHead(PushPlan& plan, const std::vector<git::RefUpdate>& updates) {
  const std::string ref = std::string(kHeads) + plan.branch;
  for (const auto& update : updates) {
    if (update.kind == git::RefUpdate::Kind::UpToDate) continue;
    if (update.source == ref || update.source == "HEAD") continue;
    const std::string name =
        update.source.empty() ? git::shortRefName(update.destination) : git::shortRefName(update.source);
    deny(plan, name,
         fmt::format("the review flow pushes only the current branch {}; push {} on its own", plan.branch, name));
  }
}

base::Status planReview(const git::Runner& runner, repository::GitRemoter& remote,
                        git::ServerCommits& held, const std::vector<git::RefUpdate>& updates,
                        std::optional<corvan::BaseSettingsAndRules> rules, PushPlan& plan) {
  plan.path = PushPlan::Path::Review;
  refuseBeyondHead(plan, updates);
  if (plan.denied()) return base::ok();
  // Asked while git counts: the review ref's user name, and the plugins' facts for the
  // pre-push hooks that run before the pull.
  auto user = base::inBackground([&runner] { return runner.GetUser().String(); });
  plan.pluginFacts = base::inBackground([&runner] { return askRepoPluginFacts(runner); }).share();
  // HEAD is counted from what the server's refs already hold.
  MeasuredBranch measured{plan.branch, {}, "HEAD", plan.mergeLine, plan.settings};
  // The rules travel while git counts (which asks the server's refs on a connection of its
  // own), unless they were asked already.
  std::future<corvan::BaseSettingsAndRules> asking;
  if (!rules) {
    remote.ResolveLocalFacts(plan.branch);
    asking = base::inBackground([&remote] { return remote.BaseSettingsAndRules(); });
  }
  if (measured.counted()) {
    git::RefUpdate head;
    head.kind = git::RefUpdate::Kind::Created;
    head.source = "HEAD";
    TRY_ASSIGN(std::string sent, git::SentCommit(runner, head));
    TRY_ASSIGN(measured.from, git::CountBase(runner, held, head, sent));
  }
  plan.measured.push_back(std::move(measured));
  auto target = reviewTarget(rules ? std::move(*rules) : asking.get(), plan.branch, user.get());
  if (!target) return base::fail(fmt::format("failed to detect plenar flow branch: {}", target.error().message()));
  plan.reviewCovered = target->covered;
  plan.reviewRef = destinationRef(target->refspec);
  if (!plan.dryRun) plan.runs.push_back({"pull", {"--no-rebase", remote.Name(), plan.branch}});
  plan.runs.push_back({"push", ownLine(plan, {remote.Name(), target->refspec})});
  return base::ok();
}

// git's answer for the push the new-branch shortcut would make: `git push -u <remote> <branch>`.
base::Result<std::vector<git::RefUpdate>> shortcutAnswer(const git::Runner& runner, const std::string& remote,
                                                         const std::string& branch) {
  return git::PushUpdates(runner, {remote, branch});
}

// A push without refspecs: git's answer for the user's command line (or, where git refuses
// it, git's refusal) decides between the new-branch shortcut, the checked push and the
// review flow.
base::Status planBranch(const git::Runner& runner, repository::GitRemoter& remote,
                        git::ServerCommits& held, const std::vector<std::string>& args,
                        base::Result<std::vector<git::RefUpdate>> asked, std::optional<corvan::AccountAndSettings> server,
                        std::optional<corvan::BaseSettingsAndRules> rules, PushPlan& plan) {
  // Where git refuses the user's push (a branch without upstream), the shortcut's own
  // command line is what would be sent.
  base::Result<std::vector<git::RefUpdate>> shortcut = asked;
  if (!asked && !plan.branch.empty()) shortcut = shortcutAnswer(runner, remote.Name(), plan.branch);
  if (shortcut && createsCurrentBranchOnly(*shortcut, plan.branch)) {
    plan.path = PushPlan::Path::NewBranch;
    plan.runs = {{"push", ownLine(plan, {"-u", remote.Name(), plan.branch})}};
    return base::ok();
  }
  // git's own words and status for a push it refuses: a detached HEAD, an unborn branch,
  // an unreachable server.
  if (!asked && (!shortcut || plan.branch.empty())) return base::fail(asked.error());
  // The account and the settings side by side: one round of requests.
  if (!server) server = remote.AccountAndSettings();
  TRY_ASSIGN(plan.settings, std::move(server->settings));
  if (!asked && !plan.settings.PlFlowEnabled) return base::fail(asked.error());
  TRY_ASSIGN(corvan::Account account, std::move(server->account));
  plan.uid = account.Uid;
  TRY(lookAtHead(runner, plan));
  // The review flow sends HEAD whatever the command line says; only what it asks beyond
  // HEAD matters.
  if (plan.settings.PlFlowEnabled) {
    return planReview(runner, remote, held, asked ? *asked : *shortcut, std::move(rules), plan);
  }
  plan.path = PushPlan::Path::Checked;
  const SettingsFor settingsFor = [&remote](const std::string& branch) { return remote.AdvancedSettingsFor(branch); };
  TRY(judgeBranchUpdates(runner, settingsFor, held, *asked, plan));
  plan.runs = {{"push", args}};
  return base::ok();
}

// git's answer for the push; a push that would also push submodules is answered for the
// superproject alone and refused when a submodule has commits to send.
base::Result<std::vector<git::RefUpdate>> askGit(const git::Runner& runner, const std::string& remote,
                                                 const std::vector<std::string>& args, const PushArgs& line,
                                                 const std::string& mode, PushPlan& plan) {
  plan.submodulesAsked = pushesSubmodules(mode);
  // An option added before the end of the options moves that end by one.
  const std::optional<size_t> end = line.endOfOptions;
  const std::optional<size_t> endAfterOne = end ? std::optional<size_t>(*end + 1) : std::nullopt;
  if (!plan.submodulesAsked) return git::PushUpdates(runner, args, end);
  auto checked = git::PushUpdates(runner, withLastOption(args, line, "--recurse-submodules=check"), endAfterOne);
  if (checked) return checked;
  TRY_ASSIGN(std::vector<git::RefUpdate> updates,
             git::PushUpdates(runner, withLastOption(args, line, "--recurse-submodules=no"), endAfterOne));
  // Only the submodules stopped the first answer.
  plan.refusal = fmt::format("denied push of submodules to {}", remote);
  plan.deniedRef = "--recurse-submodules=" + mode;
  plan.deniedWhy =
      "a push that also pushes submodules cannot be checked; push each submodule first "
      "(git -C <submodule> push), then push with --recurse-submodules=check";
  return updates;
}

// The account and the branch's settings: the answer already known, or the requests sent now.
std::shared_future<corvan::AccountAndSettings> answered(repository::GitRemoter& remote, const std::string& branch,
                                                        std::optional<corvan::AccountAndSettings> known) {
  if (!known) {
    remote.ResolveLocalFacts(branch);
    return base::inBackground([&remote] { return remote.AccountAndSettings(); }).share();
  }
  std::promise<corvan::AccountAndSettings> ready;
  ready.set_value(std::move(*known));
  return ready.get_future().share();
}

// Whether git knows where a push without refspecs sends the current branch on this remote;
// without that, git refuses the push before it asks the server (a branch without upstream),
// and the plan's own answer (the new-branch shortcut) is needed.
bool pushesToTrackedBranch(const git::Runner& runner, const std::string& remote) {
  git::OutputResult target = runner.Output("rev-parse", {"--symbolic-full-name", "@{push}"});
  return target && target.text.starts_with("refs/remotes/" + remote + "/");
}

// The local settings the plan decides on besides the mirror setting. Each is a short git run
// of its own and none needs another's answer, so those the plan may need are asked side by
// side from the start; the object waits for them all when it goes.
class LocalAnswers {
 public:
  LocalAnswers(const git::Runner& runner, const std::string& remote, const PushArgs& line, Judging judging) {
    if (!line.recurseSubmodules) {
      submodules_ = base::inBackground([&runner] { return configuredSubmoduleMode(runner); }).share();
    }
    if (judging == Judging::InPushHook && !line.noVerify) {
      hooks_ = base::inBackground([&runner] { return userHooksFolder(runner); });
      if (line.refspecs.empty()) {
        tracked_ = base::inBackground([&runner, remote] { return pushesToTrackedBranch(runner, remote); });
      }
    }
  }

  // The submodule mode of the push: the line's, else the configuration's.
  std::string submoduleMode(const PushArgs& line) const {
    return line.recurseSubmodules ? *line.recurseSubmodules : submodules_.get();
  }

  // Whether git can be left to find the refs and the tool's pre-push hook to judge them: git
  // runs no pre-push hook under --no-verify, and a push of submodules is refused whole.
  bool hookCanJudge(const PushArgs& line, PushPlan& plan) {
    if (line.noVerify || !hooks_.valid()) return false;
    if (pushesSubmodules(submoduleMode(line))) return false;
    if (!userHooks_) userHooks_ = hooks_.get();
    if (!*userHooks_ || !hookCheckPossible(**userHooks_)) return false;
    plan.userHooks = **userHooks_;
    return true;
  }

  bool branchIsTracked() {
    if (!trackedAnswer_) trackedAnswer_ = tracked_.valid() && tracked_.get();
    return *trackedAnswer_;
  }

 private:
  std::shared_future<std::string> submodules_;
  std::future<base::Result<std::string>> hooks_;
  std::optional<base::Result<std::string>> userHooks_;
  std::future<bool> tracked_;
  std::optional<bool> trackedAnswer_;
};

// The server's refs as git lists them for the URL the push goes to, asked when a count first
// needs them.
base::Result<git::ServerCommits> serverCommitsOf(const git::Runner& runner, repository::GitRemoter& remote) {
  // A remote made for the push has its push URLs from git already.
  std::vector<std::string> urls = remote.PushUrls();
  if (urls.empty()) {
    TRY_ASSIGN(urls, runner.RemoteUrls(remote.Name(), true));
  }
  return git::ServerCommits(runner, urls.empty() ? remote.Name() : urls.front());
}

}  // namespace

std::string GitRun::text() const {
  std::string line = "git " + name;
  for (const std::string& arg : args) line += " " + log::printable(arg);
  return line;
}

base::Result<PushPlan> planPush(const git::Runner& runner, repository::Repository& repo,
                                repository::GitRemoter& remote, const std::vector<std::string>& args,
                                Judging judging, Learned learned) {
  PushPlan plan;
  const PushArgs line = parsePushArgs(args);
  plan.dryRun = line.dryRun;
  plan.quiet = line.quiet;
  plan.branch = repo.CheckedOut();
  if (line.gitRefuses) {
    // git stops at its usage message before it looks at any ref.
    plan.path = PushPlan::Path::GitRefuses;
    plan.runs = {{"push", args}};
    return plan;
  }
  LocalAnswers local(runner, remote.Name(), line, judging);
  if (line.mirror || mirrorConfigured(runner, remote.Name())) {
    deny(plan, "--mirror", "a mirror push may delete or rewrite any ref on the server and cannot be checked");
    return plan;
  }
  if (!line.refspecs.empty()) {
    plan.path = PushPlan::Path::NamedTags;
    // Only tags may be named, whatever else the line says; git's answer then shows every
    // ref the names reach.
    judgeNamedRefspecs(runner, plan, line.refspecs);
    if (plan.denied()) return plan;
    if (judging == Judging::InPushHook && local.hookCanJudge(line, plan)) {
      plan.judgedInHook = true;
      plan.refspecs = line.refspecs;
      plan.runs = {{"push", args}};
      return plan;
    }
    TRY_ASSIGN(std::vector<git::RefUpdate> updates,
               askGit(runner, remote.Name(), args, line, local.submoduleMode(line), plan));
    judgeNamedUpdates(plan, line.refspecs, updates);
    plan.runs = {{"push", args}};
    return plan;
  }
  // Every path from here but the new-branch shortcut needs the account and the branch's
  // settings: the requests travel while git answers the local questions.
  std::shared_future<corvan::AccountAndSettings> asked = answered(remote, plan.branch, std::move(learned.server));
  if (judging == Judging::InPushHook && local.hookCanJudge(line, plan) && local.branchIsTracked()) {
    // Outside the review flow git's own push is the answer, judged in its pre-push hook.
    plan.path = PushPlan::Path::Checked;
    plan.judgedInHook = true;
    plan.runs = {{"push", args}};
    if (platform::kHooksRunAsGitsChildren) {
      // The answer travels while git connects; the hook waits for it.
      plan.pendingServer = asked;
      return plan;
    }
    const corvan::AccountAndSettings& server = asked.get();
    if (server.account && server.settings && !server.settings->PlFlowEnabled) {
      plan.settings = *server.settings;
      plan.uid = server.account->Uid;
      return plan;
    }
    plan.judgedInHook = false;
    plan.runs.clear();
  }
  base::Result<std::vector<git::RefUpdate>> answer =
      learned.updates ? base::Result<std::vector<git::RefUpdate>>(std::move(*learned.updates))
                      : askGit(runner, remote.Name(), args, line, local.submoduleMode(line), plan);
  if (plan.denied()) return plan;
  if (!learned.held) {
    TRY_ASSIGN(learned.held, serverCommitsOf(runner, remote));
  }
  TRY(planBranch(runner, remote, *learned.held, args, std::move(answer), asked.get(), std::move(learned.rules),
                 plan));
  return plan;
}

bool takesReviewFlow(const corvan::AccountAndSettings& answer) {
  return answer.account && answer.settings && answer.settings->PlFlowEnabled;
}

base::Result<git::ServerCommits> listServerCommits(const git::Runner& runner, repository::GitRemoter& remote) {
  TRY_ASSIGN(git::ServerCommits held, serverCommitsOf(runner, remote));
  TRY(held.ids());
  return held;
}

void askReviewQuestions(const git::Runner& runner, repository::GitRemoter& remote,
                        const corvan::AdvancedSettings& settings, Learned& learned,
                        const std::shared_future<base::Result<git::ServerCommits>>& listed) {
  auto rules = base::inBackground([&remote] { return remote.BaseSettingsAndRules(); });
  if (settings.PushLimitEnabled) {
    // A failure here is asked again, and reported, where the count needs the refs.
    auto held = listed.valid() ? listed.get() : listServerCommits(runner, remote);
    if (held) learned.held = std::move(*held);
  }
  learned.rules = rules.get();
}

base::Status lookAtHead(const git::Runner& runner, PushPlan& plan) {
  auto merge = mergeCommitLine(runner, "HEAD");
  if (!merge) return base::fail(merge.error().message());
  plan.mergeLine = merge->value_or("");
  plan.headLooked = true;
  return base::ok();
}

base::Status checkAllowedPushers(const PushPlan& plan) {
  TRY(validators::ValidateAllowedUser(plan.settings.PpmCreateUsers, plan.uid, "ppmCreateUser", plan.branch));
  for (const MeasuredBranch& branch : plan.measured) {
    TRY(validators::ValidateAllowedUser(branch.settings.PpmCreateUsers, plan.uid, "ppmCreateUser", branch.branch));
  }
  return base::ok();
}

}  // namespace qel::flows
