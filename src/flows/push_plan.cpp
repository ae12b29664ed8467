#include "flows/push_plan.hpp"

#include <fmt/format.h>

#include "flows/plugin_hook.hpp"
#include "flows/push.hpp"
#include "git/push_updates.hpp"
#include "log/display.hpp"
#include "validators/exclusion.hpp"

namespace qel::flows {
namespace {

constexpr std::string_view kHeads = "refs/heads/";
constexpr std::string_view kTags = "refs/tags/";

// The push options that take the next argument as their value: "-o x", "--push-option x",
// "--repo x", "--receive-pack x", "--exec x".
bool pushOptionTakesValue(std::string_view arg) {
  return arg == "-o" || arg == "--push-option" || arg == "--repo" || arg == "--receive-pack" || arg == "--exec";
}

// Whether an argument asks git push to change nothing: --dry-run (or an abbreviation git
// accepts), -n, or a cluster of single-letter switches holding n.
bool asksForDryRun(std::string_view arg) {
  if (arg.size() >= 5 && std::string_view("--dry-run").substr(0, arg.size()) == arg) return true;
  if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') return false;
  for (char letter : arg.substr(1)) {
    if (letter == 'n') return true;
    if (letter == 'o') return false;  // the rest is the option's value
  }
  return false;
}

// --mirror or an abbreviation of it (no other push option begins with "--m").
bool asksForMirror(std::string_view arg) {
  return arg.size() >= 3 && std::string_view("--mirror").substr(0, arg.size()) == arg;
}

// A dry run changes nothing anywhere, so every step of the flow that would send or merge is
// made with --dry-run or left out. Which path the flow takes does not depend on it.
struct PushLine {
  bool dryRun = false;
  bool mirror = false;
  std::vector<std::string> rest;  // the arguments without the dry-run switches
};

PushLine readPushLine(const std::vector<std::string>& args) {
  PushLine line;
  bool valueNext = false;
  bool afterSeparator = false;
  for (const std::string& arg : args) {
    const bool option = !valueNext && !afterSeparator && arg != "--";
    if (option && asksForMirror(arg)) line.mirror = true;
    if (option && arg == "--no-mirror") line.mirror = false;
    if (option && asksForDryRun(arg)) {
      line.dryRun = true;
      if (arg == "-n" || arg[1] == '-') continue;  // a cluster keeps its other switches
    }
    valueNext = !valueNext && !afterSeparator && pushOptionTakesValue(arg);
    if (arg == "--") afterSeparator = true;
    line.rest.push_back(arg);
  }
  return line;
}

std::vector<std::string> withDryRun(bool dryRun, std::vector<std::string> args) {
  if (dryRun) args.insert(args.begin(), "--dry-run");
  return args;
}

void deny(PushPlan& plan, std::string ref, std::string why) {
  if (plan.denied()) return;  // the first refusal is the one reported
  plan.deniedRef = std::move(ref);
  plan.deniedWhy = std::move(why);
}

// A mirror push may delete or rewrite any ref on the server, which no check can judge.
bool mirrorConfigured(const git::Runner& runner, const std::string& remote) {
  git::OutputResult set = runner.Output("config", {"--bool", fmt::format("remote.{}.mirror", remote)});
  return set && set.text == "true";
}

// Every ref a named push changes must be a tag, created or moved.
void judgeNamedUpdates(PushPlan& plan, const std::vector<git::RefUpdate>& updates) {
  for (const auto& update : updates) {
    if (!update.changes()) continue;
    if (update.kind == git::RefUpdate::Kind::Deleted) {
      deny(plan, git::shortRefName(update.destination), "a push that deletes a ref cannot be checked");
    } else if (!update.destination.starts_with(kTags)) {
      deny(plan, git::shortRefName(update.destination), "only tags can be pushed directly");
    }
  }
}

base::Status measureBranchUpdate(const git::Runner& runner, repository::GitRemoter& remote,
                                 const git::RefUpdate& update, PushPlan& plan) {
  MeasuredBranch measured;
  measured.branch = std::string(std::string_view(update.destination).substr(kHeads.size()));
  TRY_ASSIGN(measured.to, git::SentCommit(runner, update));
  TRY_ASSIGN(measured.from, git::CountBase(runner, remote.Name(), update));
  auto merge = mergeCommitLine(runner, measured.to);
  if (!merge) return base::fail(merge.error().message());
  measured.mergeLine = merge->value_or("");
  if (measured.branch == plan.branch) {
    measured.settings = plan.settings;
  } else {
    TRY_ASSIGN(measured.settings, remote.AdvancedSettingsFor(measured.branch));
  }
  plan.measured.push_back(std::move(measured));
  return base::ok();
}

// Every branch the user's push moves is counted and tested; tags go as they are; anything
// else (a deletion, a ref outside branches and tags) cannot be checked and is refused.
base::Status judgeBranchUpdates(const git::Runner& runner, repository::GitRemoter& remote,
                                const std::vector<git::RefUpdate>& updates, PushPlan& plan) {
  for (const auto& update : updates) {
    if (!update.changes()) continue;
    const std::string name = git::shortRefName(update.destination);
    if (update.kind == git::RefUpdate::Kind::Deleted) {
      deny(plan, name, "a push that deletes a ref cannot be checked");
    } else if (update.destination.starts_with(kHeads)) {
      TRY(measureBranchUpdate(runner, remote, update, plan));
    } else if (!update.destination.starts_with(kTags)) {
      deny(plan, name, "only branches and tags can be pushed to a Corvan server");
    }
  }
  return base::ok();
}

base::Status planNamed(const git::Runner& runner, const std::vector<std::string>& args, const PushLine& line,
                       PushPlan& plan) {
  plan.path = PushPlan::Path::NamedTags;
  // Whichever argument selected the remote, the second one as typed must be a tag.
  const std::string& named = line.rest[1];
  if (runner.GetRefType(named) != git::RefTypeTag) {
    deny(plan, named, "only tags can be pushed directly");
    return base::ok();
  }
  TRY_ASSIGN(std::vector<git::RefUpdate> updates, git::PushUpdates(runner, args));
  judgeNamedUpdates(plan, updates);
  plan.runs = {{"push", args}};
  return base::ok();
}

base::Status planChecked(const git::Runner& runner, repository::GitRemoter& remote,
                         const std::vector<std::string>& args, PushPlan& plan) {
  plan.path = PushPlan::Path::Checked;
  TRY_ASSIGN(std::vector<git::RefUpdate> updates, git::PushUpdates(runner, args));
  TRY(judgeBranchUpdates(runner, remote, updates, plan));
  plan.runs = {{"push", args}};
  return base::ok();
}

base::Status planReview(repository::Repository& repo, repository::GitRemoter& remote,
                        PushPlan& plan) {
  plan.path = PushPlan::Path::Review;
  // The review flow sends HEAD, counted from the remote-tracking branch.
  plan.measured.push_back(
      {plan.branch, fmt::format("{}/{}", remote.Name(), plan.branch), "HEAD", plan.mergeLine, plan.settings});
  auto target = reviewTarget(remote, plan.branch, repo.GetAccount().Username);
  if (!target) return base::fail(fmt::format("failed to detect plenar flow branch: {}", target.error().message()));
  plan.reviewCovered = target->covered;
  plan.reviewRef = destinationRef(target->refspec);
  if (!plan.dryRun) plan.runs.push_back({"pull", {"--no-rebase", remote.Name(), plan.branch}});
  plan.runs.push_back({"push", withDryRun(plan.dryRun, {remote.Name(), target->refspec})});
  return base::ok();
}

base::Status planBranch(const git::Runner& runner, repository::Repository& repo, repository::GitRemoter& remote,
                        const std::vector<std::string>& args, PushPlan& plan) {
  auto known = runner.HasRemoteBranch(remote.Name(), plan.branch);
  // Ends the push with status 1 and the query's words, not with the query's status.
  if (!known) return base::fail(known.error().message());
  if (!*known) {
    plan.path = PushPlan::Path::NewBranch;
    plan.runs = {{"push", withDryRun(plan.dryRun, {"-u", remote.Name(), plan.branch})}};
    return base::ok();
  }
  TRY_ASSIGN(plan.settings, remote.AdvancedSettings());
  TRY_ASSIGN(corvan::Account account, remote.Account());
  plan.uid = account.Uid;
  auto merge = mergeCommitLine(runner, "HEAD");
  if (!merge) return base::fail(merge.error().message());
  plan.mergeLine = merge->value_or("");
  if (plan.settings.PlFlowEnabled) return planReview(repo, remote, plan);
  return planChecked(runner, remote, args, plan);
}

}  // namespace

std::string GitRun::text() const {
  std::string line = "git " + name;
  for (const std::string& arg : args) line += " " + log::printable(arg);
  return line;
}

base::Result<PushPlan> planPush(const git::Runner& runner, repository::Repository& repo,
                                repository::GitRemoter& remote, const std::vector<std::string>& args) {
  PushPlan plan;
  const PushLine line = readPushLine(args);
  plan.dryRun = line.dryRun;
  plan.quiet = asksForQuiet(args);
  plan.branch = repo.GetCurrent().Branch;
  if (line.mirror || mirrorConfigured(runner, remote.Name())) {
    deny(plan, "--mirror", "a mirror push may delete or rewrite any ref on the server and cannot be checked");
    return plan;
  }
  if (line.rest.size() >= 2) {
    TRY(planNamed(runner, args, line, plan));
  } else {
    TRY(planBranch(runner, repo, remote, args, plan));
  }
  return plan;
}

base::Status checkAllowedPushers(const PushPlan& plan) {
  TRY(validators::ValidateAllowedUser(plan.settings.PpmCreateUsers, plan.uid, "ppmCreateUser", plan.branch));
  for (const MeasuredBranch& branch : plan.measured) {
    TRY(validators::ValidateAllowedUser(branch.settings.PpmCreateUsers, plan.uid, "ppmCreateUser", branch.branch));
  }
  return base::ok();
}

}  // namespace qel::flows
