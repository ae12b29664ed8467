#include "flows/commit.hpp"

#include "base/background.hpp"

#include <fmt/format.h>

#include "flows/commit_args.hpp"
#include "flows/commit_index.hpp"
#include "flows/plugin_hook.hpp"
#include "flows/scope_triage.hpp"
#include "git/pathspec_file.hpp"
#include "log/display.hpp"
#include "log/log.hpp"
#include "validators/lines.hpp"

namespace qel::flows {
namespace {

base::Status plainCommit(const git::Runner& runner, const std::vector<std::string>& args) {
  return runner.Run("commit", args);
}

// What the commit records and the commit it is measured against (the one an amend
// replaces), as the command line chooses them.
struct CommitSelection {
  validators::CommitContents contents;
  std::string against = "HEAD";
};

base::Result<CommitSelection> selectCommit(const git::Runner& runner, const CommitArgs& scan) {
  CommitSelection selection;
  TRY_ASSIGN(selection.contents, commitContents(runner, scan));
  if (scan.amend) {
    TRY_ASSIGN(selection.against, runner.AmendBase());
  }
  return selection;
}

std::unique_ptr<validators::CommitLinesValidator> limitedValidator(const git::Runner& runner,
                                                                   const corvan::AdvancedSettings& settings,
                                                                   const ignore::Request& request,
                                                                   CommitSelection selection) {
  auto validator = std::make_unique<validators::CommitLinesValidator>(
      runner, request, std::move(selection.contents), settings.CommitLimitTotalLines, settings.CommitLimitAddLines,
      settings.CommitLimitDeleteLines, settings.CommitLimitUpdateLines);
  validator->MeasureAgainst(std::move(selection.against));
  return validator;
}

// What the commit's line check asks of git, asked before the server's limits are known.
struct MeasuredCommit {
  CommitSelection selection;
  validators::CommitMeasure measure;
};

base::Result<MeasuredCommit> measureCommit(const git::Runner& runner, const CommitArgs& scan) {
  MeasuredCommit measured;
  TRY_ASSIGN(measured.selection, selectCommit(runner, scan));
  TRY_ASSIGN(measured.measure, limitedValidator(runner, {}, {}, measured.selection)->Measure());
  return measured;
}

base::Status checkCommitLimit(const git::Runner& runner, const corvan::AdvancedSettings& settings,
                              const ignore::Request& request, base::Result<MeasuredCommit> measured) {
  log::info("commit limit enabled");
  log::infof("commit line threshold: {}", settings.CommitLimitTotalLines);
  if (!measured) return base::fail(measured.error());
  auto validator = limitedValidator(runner, settings, request, std::move(measured->selection));
  validator->UseMeasure(std::move(measured->measure));
  return validator->IsValid();
}

base::Status guardedCommit(const git::Runner& runner, repository::Repository& repo, repository::GitRemoter& remote,
                           const std::vector<std::string>& args, platform::OutputStream& out) {
  if (!remote.IsPureUrl()) log::warn("please remove unnessary credential in local git url");
  log::info("commit with corvan backend");
  // The server's answers travel while git answers the local questions.
  const std::string branch = repo.BranchName();
  remote.ResolveLocalFacts(branch);
  auto asked = base::inBackground([&remote] { return remote.AccountAndSettings(); });
  // Everything local the decision may need is asked while the server answers: after the
  // answer only the judgement and the hooks' own runs are left.
  auto plugins = base::inBackground([&runner] { return askRepoPluginFacts(runner); });
  // The lines are measured too, in case the limit is on: after the answer only the
  // judgement is left.
  const CommitArgs scan = parseCommitArgs(args);
  auto measuring = base::inBackground([&runner, &scan] { return measureCommit(runner, scan); });
  const repository::Account local = repo.GetAccount();
  const bool inMerge = runner.InMerge();
  corvan::AccountAndSettings server = asked.get();
  TRY_ASSIGN(corvan::Account account, std::move(server.account));
  if (!identityMatches(local, account, out)) return base::fail("invalid account");

  TRY_ASSIGN(corvan::AdvancedSettings settings, std::move(server.settings));
  if (scan.gitRefuses) log::debugf("git will refuse this commit command line: {}", *scan.gitRefuses);
  switch (commitLineCheck(inMerge, settings)) {
    case CommitLineCheck::InMerge:
      log::info("repo in merge status");
      break;
    case CommitLineCheck::On:
      TRY(checkCommitLimit(runner, settings, ignore::Request{account.Uid, branch}, measuring.get()));
      break;
    case CommitLineCheck::Off:
      break;
  }
  const RepoPluginFacts facts = plugins.get();
  return commit(runner, args, &facts);
}

}  // namespace

bool identityMatches(const repository::Account& local, const corvan::Account& server, platform::OutputStream& out) {
  // The server's values are shown without control characters, so that a crafted account
  // cannot drive the terminal, and go into the suggested commands only quoted for the
  // shell, so that pasting a command cannot run anything else.
  bool matches = true;
  if (local.Email != server.Email) {
    out.write(fmt::format("account email does not match, local '{}' <> remote '{}'\n", log::printable(local.Email),
                          log::printable(server.Email)));
    matches = false;
  }
  if (local.Username != server.Uid) {
    out.write(fmt::format("account name does not match, local '{}' <> remote '{}'\n", log::printable(local.Username),
                          log::printable(server.Uid)));
    matches = false;
  }
  if (matches) return true;
  const std::vector<std::string> fixes = identityFixes(server);
  out.write(
      "Invalid account and email address. You can use the following command to modify the config of the current "
      "repository\n");
  out.write(fmt::format("  - {}\n  - {}\n", fixes[0], fixes[1]));
  out.write("or use the following command to modify globally\n");
  out.write(fmt::format("  - {}\n  - {}\n", fixes[2], fixes[3]));
  return false;
}

std::vector<std::string> identityFixes(const corvan::Account& server) {
  auto suggest = [](std::string_view command, const std::string& value) {
    std::optional<std::string> argument = log::shellArgument(value);
    if (argument) return fmt::format("{} {}", command, *argument);
    return fmt::format("{} (value not shown: it holds characters unsafe on a command line)", command);
  };
  return {suggest("git config user.name", server.Uid), suggest("git config user.email", server.Email),
          suggest("git config --global user.name", server.Uid), suggest("git config --global user.email", server.Email)};
}

CommitLineCheck commitLineCheck(bool inMerge, const corvan::AdvancedSettings& settings) {
  // Concluding a merge records lines others wrote; the limit does not apply.
  if (inMerge) return CommitLineCheck::InMerge;
  return settings.CommitLimitEnabled ? CommitLineCheck::On : CommitLineCheck::Off;
}

base::Result<validators::CommitContents> commitContents(const git::Runner& runner, const CommitArgs& scan) {
  using validators::CommitSource;
  if (scan.interactive) {
    return base::fail(base::Error("commit --interactive and --patch cannot be checked against the commit line limit: "
                                  "what they commit is chosen while git runs")
                          .withHint("hint: stage the changes first (git add -p), then commit them"));
  }
  std::vector<std::string> paths = scan.pathspec;
  if (scan.pathspecFromFile) {
    if (*scan.pathspecFromFile == "-") {
      return base::fail(base::Error("commit --pathspec-from-file=- cannot be checked against the commit line limit: "
                                    "the paths would be read from standard input before git reads them")
                            .withHint("hint: write the paths to a file and name it: --pathspec-from-file=<file>"));
    }
    TRY_ASSIGN(std::vector<std::string> listed,
               git::readPathspecFile(runner, *scan.pathspecFromFile, scan.pathspecFileNul));
    paths.insert(paths.end(), listed.begin(), listed.end());
  }
  // git's choice of what goes into the commit, in git's order of precedence; a line git
  // refuses (-a with paths, -i without) records nothing, whatever is measured.
  if (scan.rewordsOnly()) return validators::CommitContents{CommitSource::HeadWithPaths, {}};
  if (scan.autoStageAll) return validators::CommitContents{CommitSource::AllTracked, {}};
  if (scan.includeMode && !paths.empty()) return validators::CommitContents{CommitSource::StagedWithPaths, paths};
  if (scan.onlyMode || !paths.empty()) return validators::CommitContents{CommitSource::HeadWithPaths, paths};
  return validators::CommitContents{CommitSource::Staged, {}};
}

base::Result<std::unique_ptr<validators::CommitLinesValidator>> commitLinesValidator(
    const git::Runner& runner, const corvan::AdvancedSettings& settings, const ignore::Request& request,
    const CommitArgs& scan) {
  TRY_ASSIGN(CommitSelection selection, selectCommit(runner, scan));
  return limitedValidator(runner, settings, request, std::move(selection));
}

base::Status preCommitHooks(const git::Runner& runner, bool autoStageAll, bool quietRefresh,
                            const RepoPluginFacts* known) {
  // With -a the hooks see the files the commit will hold, not only what is staged; the index
  // that holds them is made only when a hook is to run.
  std::optional<CommitAllIndex> allStaged;
  auto environment = [&]() -> base::Result<std::vector<std::string>> {
    if (!autoStageAll) return std::vector<std::string>{};
    TRY_ASSIGN(CommitAllIndex prepared, CommitAllIndex::prepare(runner));
    allStaged.emplace(std::move(prepared));
    return allStaged->environment();
  };
  return execPluginHook(runner, "pre-commit", quietRefresh, environment, known);
}

base::Status commit(const git::Runner& runner, const std::vector<std::string>& args, const RepoPluginFacts* known) {
  const CommitArgs line = parseCommitArgs(args);
  TRY(preCommitHooks(runner, line.autoStageAll, line.quiet, known));
  return runner.Run("commit", args);
}

base::Status doCommit(const git::Runner& runner, const std::vector<std::string>& args, platform::OutputStream& out) {
  using repository::Repository;
  TRY_ASSIGN(Repository repo, Repository::New(runner, Repository::BranchQuestion::Beside));
  repository::GitRemoter* remote = repo.IsLocal() ? nullptr : repo.GetDefaultRemote();
  const PlainGitWords words{
      {"commit in local repository"}, {"commit without any remote"}, {"commit without corvan remote"}};
  if (staysPlainGit(repository::ScopeOf(repo, remote), words)) return plainCommit(runner, args);
  return guardedCommit(runner, repo, *remote, args, out);
}

}  // namespace qel::flows
