// The plan of a guarded push, made before anything is checked or sent: which path the push
// takes, every ref it will change on the server as git resolves the command line, what each
// branch's lines are counted between, and the git runs that carry it out. The push flow runs
// the plan; `qel check --push` shows the same plan.
#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "corvan/client.hpp"
#include "corvan/records.hpp"
#include "flows/plugin_hook.hpp"
#include "git/push_updates.hpp"
#include "git/runner.hpp"
#include "repository/remote.hpp"
#include "repository/repository.hpp"

namespace qel::flows {

// A branch the push moves on the server and the commits its lines are counted between.
struct MeasuredBranch {
  std::string branch;     // the branch's name on the server
  std::string from;       // what the server already has
  std::string to;         // what will be sent
  std::string mergeLine;  // a merge among the newest two commits sent: not counted
  corvan::AdvancedSettings settings;  // the server's settings for this branch

  // Whether the push line limit counts this branch.
  bool counted() const { return mergeLine.empty() && settings.PushLimitEnabled; }
};

// One git run of the plan, credential-routed to the remote's server.
struct GitRun {
  std::string name;
  std::vector<std::string> args;
  // "git push -u origin main", for messages and `qel check`.
  std::string text() const;
};

struct PushPlan {
  enum class Path {
    GitRefuses,  // git refuses the command line itself before it pushes anything
    NamedTags,   // refspecs typed on the command line: only tags may be named
    NewBranch,   // git's answer creates the current branch under its own name: it goes with -u
    Checked,    // the user's push, after the checks of every branch it moves
    Review,     // the review flow: HEAD to a review or per-user ref, after a pull
  };
  Path path = Path::Checked;
  std::string branch;  // the current branch
  bool dryRun = false;
  bool quiet = false;  // -q or --quiet: the refreshes before the hooks say nothing
  bool submodulesAsked = false;  // the line or the configuration would push submodules too

  // A ref that may not be pushed (as the user wrote it), the warning said before the
  // refusal, and the refusal itself.
  std::string deniedRef;
  std::string deniedWhy;
  std::string refusal;

  corvan::AdvancedSettings settings;  // the current branch's, for Checked and Review
  std::string uid;                    // the server account, for Checked and Review
  std::string mergeLine;              // a merge among HEAD's newest two: no line check, no hooks
  bool headLooked = false;            // mergeLine has been asked of git
  // Each branch the push moves, counted by its own limit and tested against its own allowed
  // pushers; the current branch is tested against its allowed pushers whatever is pushed.
  std::vector<MeasuredBranch> measured;
  bool reviewCovered = false;
  std::string reviewRef;  // the ref on the server that receives HEAD in the review flow

  std::vector<GitRun> runs;  // after every check passed, in order

  // The refs are judged in the tool's pre-push hook of the push itself, on git's own answer
  // and connection: measured stays empty here.
  bool judgedInHook = false;
  std::vector<std::string> refspecs;  // typed, for the hook's refusal to name
  std::string userHooks;              // the hooks folder git uses without the tool
  // The account and settings of a push judged in its hook, still on their way; the hook
  // waits for them while git connects.
  std::shared_future<corvan::AccountAndSettings> pendingServer;
  // The plugins' facts, asked beside the line limit's git runs where the hook judges.
  std::shared_future<RepoPluginFacts> pluginFacts;

  bool denied() const { return !refusal.empty(); }
};

// Asks git and the server what `git push <args>` to the in-scope remote will do. git's own
// refusal of the push (a detached HEAD, an unborn branch, an unreachable server) comes back
// with git's words and status.
// When the refs a push changes are judged: before it, on a dry run's answer (`qel check
// --push` shows that plan), or in the push's own pre-push hook where git runs that hook.
enum class Judging { BeforePush, InPushHook };

// What an attempt at the push that was stopped in its hook learned, for the plan made again:
// the server's answer, and the refs git had handed the hook (git's own answer for the command
// line, so no dry run need ask it again).
struct Learned {
  std::optional<corvan::AccountAndSettings> server;
  std::optional<std::vector<git::RefUpdate>> updates;
  // The review flow's own questions, asked the moment the server's answer named that flow:
  // the server's refs (for the count) and the base settings and rules.
  std::optional<git::ServerCommits> held;
  std::optional<corvan::BaseSettingsAndRules> rules;
};

// Whether the server's answer takes a push without refspecs to the review flow.
bool takesReviewFlow(const corvan::AccountAndSettings& answer);

// The server's refs as git lists them for the URL the push goes to, listed now.
base::Result<git::ServerCommits> listServerCommits(const git::Runner& runner, repository::GitRemoter& remote);

// The review flow's questions (Learned::held and Learned::rules), asked side by side; the
// server's refs only when the push limit will count them, taken from listed when that
// listing was started already.
void askReviewQuestions(const git::Runner& runner, repository::GitRemoter& remote,
                        const corvan::AdvancedSettings& settings, Learned& learned,
                        const std::shared_future<base::Result<git::ServerCommits>>& listed = {});

base::Result<PushPlan> planPush(const git::Runner& runner, repository::Repository& repo,
                                repository::GitRemoter& remote, const std::vector<std::string>& args,
                                Judging judging = Judging::BeforePush, Learned learned = {});

// The judgements of git's answer, the same for a dry run's report and for the refs git hands
// a pre-push hook.

// The server's settings for a branch the push moves.
using SettingsFor = std::function<base::Result<corvan::AdvancedSettings>(const std::string& branch)>;

// Every ref a push naming refspecs changes must be a tag, created or moved.
void judgeNamedUpdates(PushPlan& plan, const std::vector<std::string>& refspecs,
                       const std::vector<git::RefUpdate>& updates);

// Every branch the user's push moves is counted and tested; tags go as they are; anything
// else (a deletion, a ref outside branches and tags) cannot be checked and is refused.
base::Status judgeBranchUpdates(const git::Runner& runner, const SettingsFor& settingsFor, git::ServerCommits& held,
                                const std::vector<git::RefUpdate>& updates, PushPlan& plan);

// Whether git's answer is the current branch created under its own name and nothing else:
// only then may it go up unchecked as a new branch.
bool createsCurrentBranchOnly(const std::vector<git::RefUpdate>& updates, const std::string& branch);

// Looks for a merge among HEAD's newest two commits (PushPlan::mergeLine).
base::Status lookAtHead(const git::Runner& runner, PushPlan& plan);

// The allowed pushers of the current branch, then of every branch the push moves: the first
// refusal.
base::Status checkAllowedPushers(const PushPlan& plan);

}  // namespace qel::flows
