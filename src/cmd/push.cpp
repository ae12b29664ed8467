// git push: the guarded flow for a remote on a configured server, and plain git push otherwise.
#include "cmd/push.hpp"

#include <fmt/format.h>

#include "cmd/flow_cmd.hpp"
#include "cmd/plugin_hook.hpp"
#include "log/log.hpp"
#include "repository/repository.hpp"
#include "validators/exclusion.hpp"
#include "validators/lines.hpp"

namespace qel::cmd {
namespace {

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

// A dry run changes nothing anywhere, so every step of the flow that would send or merge is
// made with --dry-run or left out. Which path the flow takes does not depend on it.
struct PushLine {
  bool dryRun = false;
  std::vector<std::string> rest;  // the arguments without the dry-run switches
};

PushLine readPushLine(const std::vector<std::string>& args) {
  PushLine line;
  bool valueNext = false;
  bool afterSeparator = false;
  for (const std::string& arg : args) {
    if (!valueNext && !afterSeparator && arg != "--" && asksForDryRun(arg)) {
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

base::Status plainPush(const git::Runner& runner, const std::vector<std::string>& args) {
  return runner.Run("push", args);
}

// With two or more arguments only a tag may be named, as the second argument.
base::Status pushNamedTag(const git::Runner& runner, repository::GitRemoter& remote,
                          const std::vector<std::string>& args, const PushLine& line) {
  const std::string& named = line.rest[1];
  if (runner.GetRefType(named) != git::RefTypeTag) {
    log::warn("only tags can be pushed directly");
    log::fatalf("denied push ref {}", named);
  }
  log::info("execute normal push with qel credential");
  return runner.RunWithQel("push", remote.Protocol(), args);
}

base::Status checkPushLimit(const git::Runner& runner, repository::GitRemoter& remote,
                            const corvan::AdvancedSettings& settings, const std::string& branch) {
  log::info("push limit enabled");
  log::infof("push line threshold: {}", settings.PushLimitTotalLines);
  TRY_ASSIGN(corvan::Account account, remote.Account());
  validators::ValidatorList list;
  list.push_back(pushLinesValidator(runner, remote.Name(), branch, account.Uid, settings.PushLimitTotalLines));
  return validators::RunValidators(list);
}

// The checks a push of an existing branch passes before anything is sent.
base::Status checkBranchPush(const git::Runner& runner, repository::GitRemoter& remote,
                             const corvan::AdvancedSettings& settings, const std::string& branch) {
  if (getMergeCommit(runner).Merged) {
    // Merged work was measured and hooked where it was written.
    log::info("skip checks for merged commits");
    return base::ok();
  }
  if (settings.PushLimitEnabled) TRY(checkPushLimit(runner, remote, settings, branch));
  log::info("execute pre-push hook");
  if (auto hooked = execPluginHook(runner, "pre-push"); !hooked) {
    log::error(hooked.error().message());
    return hooked;
  }
  return base::ok();
}

// The review flow: the remote branch is pulled first, then HEAD goes to a review ref for a
// covered branch and to the user's own ref otherwise; never to the branch itself.
base::Status plenarFlowPush(const git::Runner& runner, repository::GitRemoter& remote, const std::string& branch,
                            const std::string& user, bool dryRun) {
  log::info("execute plenar flow push");
  auto target = reviewTarget(remote, branch, user);
  if (!target) log::fatalf("failed to detect plenar flow branch: {}", target.error().message());
  if (target->covered) log::infof("plenar flow push branch {}", branch);
  const std::string& refspec = target->refspec;
  if (dryRun) {
    // The pull would merge into the local branch; a dry run leaves it as it is.
    log::infof("dry run: skip pull remote code: pull --no-rebase {} {}", remote.Name(), branch);
  } else {
    log::infof("pull remote code: pull --no-rebase {} {}", remote.Name(), branch);
    TRY(runner.RunWithQel("pull", remote.Protocol(), {"--no-rebase", remote.Name(), branch}));
  }
  TRY(runner.RunWithQel("push", remote.Protocol(), withDryRun(dryRun, {remote.Name(), refspec})));
  if (!dryRun) {
    // git's own report names the ref without saying why the branch then looks unpushed.
    platform::standardError()->write(fmt::format(
        "hint: pushed for review to {0}; {1} stays ahead of {2}/{1} until the review is merged\n",
        destinationRef(refspec), branch, remote.Name()));
  }
  return base::ok();
}

base::Status pushBranch(const git::Runner& runner, repository::Repository& repo, repository::GitRemoter& remote,
                        const std::vector<std::string>& args, const PushLine& line) {
  const std::string branch = repo.GetCurrent().Branch;
  auto known = runner.HasRemoteBranch(remote.Name(), branch);
  if (!known) log::fatal(known.error().message());
  if (!*known) {
    log::info("push new branch directly");
    return runner.RunWithQel("push", remote.Protocol(), withDryRun(line.dryRun, {"-u", remote.Name(), branch}));
  }

  TRY_ASSIGN(corvan::AdvancedSettings settings, remote.AdvancedSettings());
  TRY(checkBranchPush(runner, remote, settings, branch));

  const repository::Account local = repo.GetAccount();
  TRY_ASSIGN(corvan::Account account, remote.Account());
  TRY(validators::ValidateAllowedUser(settings.PpmCreateUsers, account.Uid, "ppmCreateUser", branch));

  if (!settings.PlFlowEnabled) {
    log::info("execute normal push with plenar flow disabled");
    return runner.RunWithQel("push", remote.Protocol(), args);
  }
  return plenarFlowPush(runner, remote, branch, local.Username, line.dryRun);
}

}  // namespace

base::Status doPush(const git::Runner& runner, const std::vector<std::string>& args) {
  TRY_ASSIGN(repository::Repository repo, repository::Repository::New(runner));
  if (repo.IsLocal()) return plainPush(runner, args);
  TRY_ASSIGN(repository::GitRemoter* remote, repository::SelectPushRemote(repo, args));
  if (remote == nullptr) {
    log::debug("push without any remote");
    return plainPush(runner, args);
  }
  if (!remote->InScope()) {
    log::debug("origin remote is not in scope");
    log::debug("execute normal push");
    return plainPush(runner, args);
  }
  const PushLine line = readPushLine(args);
  if (line.rest.size() >= 2) return pushNamedTag(runner, *remote, args, line);
  return pushBranch(runner, repo, *remote, args, line);
}

std::unique_ptr<cli::Command> newPushCmd(Input& input) {
  auto cmd = newFlowCmd(input, "push", "Push changes to remote repository",
                        [](const git::Runner& runner, const std::vector<std::string>& args, platform::OutputStream&) {
                          return doPush(runner, args);
                        });
  cmd->PostRun = [&input](cli::Context& ctx) { return releasePostCheck(input, ctx); };
  return cmd;
}

}  // namespace qel::cmd
