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

base::Status plainPush(const git::Runner& runner, const std::vector<std::string>& args) {
  return runner.Run("push", args);
}

// With two or more arguments only a tag may be named, as the second argument.
base::Status pushNamedTag(const git::Runner& runner, repository::GitRemoter& remote,
                          const std::vector<std::string>& args) {
  const std::string& named = args[1];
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
  list.push_back(std::make_unique<validators::PushLinesValidator>(
      runner, ignore::Request{account.Uid, branch}, fmt::format("{}/{}", remote.Name(), branch), "HEAD",
      settings.PushLimitTotalLines));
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
                            const std::string& user) {
  log::info("execute plenar flow push");
  auto covered = isPlenarFlowBranch(remote, branch);
  if (!covered) log::fatalf("failed to detect plenar flow branch: {}", covered.error().message());
  std::string refspec;
  if (*covered) {
    log::infof("plenar flow push branch {}", branch);
    refspec = reviewRefspec(branch, user);
  } else {
    refspec = userRefspec(user, branch);
  }
  log::infof("pull remote code: pull --no-rebase {} {}", remote.Name(), branch);
  TRY(runner.RunWithQel("pull", remote.Protocol(), {"--no-rebase", remote.Name(), branch}));
  return runner.RunWithQel("push", remote.Protocol(), {remote.Name(), refspec});
}

base::Status pushBranch(const git::Runner& runner, repository::Repository& repo, repository::GitRemoter& remote,
                        const std::vector<std::string>& args) {
  const std::string branch = repo.GetCurrent().Branch;
  auto known = runner.HasRemoteBranch(remote.Name(), branch);
  if (!known) log::fatal(known.error().message());
  if (!*known) {
    log::info("push new branch directly");
    return runner.RunWithQel("push", remote.Protocol(), {"-u", remote.Name(), branch});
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
  return plenarFlowPush(runner, remote, branch, local.Username);
}

}  // namespace

base::Status doPush(const git::Runner& runner, const std::vector<std::string>& args) {
  TRY_ASSIGN(repository::Repository repo, repository::Repository::New(runner));
  if (repo.IsLocal()) return plainPush(runner, args);
  repository::GitRemoter* remote = repository::SelectRemote(repo, args);
  if (remote == nullptr) {
    log::debug("push without any remote");
    return plainPush(runner, args);
  }
  if (!remote->InScope()) {
    log::debug("origin remote is not in scope");
    log::info("execute normal push");
    return plainPush(runner, args);
  }
  if (args.size() >= 2) return pushNamedTag(runner, *remote, args);
  return pushBranch(runner, repo, *remote, args);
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
