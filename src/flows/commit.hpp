// The guarded commit: for a repository on a configured server the committer's identity,
// the commit line limit and the "pre-commit" hooks must pass before git commits; any
// other repository commits plainly. git always receives the user's arguments unchanged.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "corvan/records.hpp"
#include "flows/commit_args.hpp"
#include "flows/plugin_hook.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"
#include "repository/repository.hpp"
#include "validators/lines.hpp"

namespace qel::flows {

// Messages that ask the user to act go to out.
base::Status doCommit(const git::Runner& runner, const std::vector<std::string>& args, platform::OutputStream& out);

// The "pre-commit" hooks of the enabled plugins, then git commit with args. known: the
// plugins' facts asked already.
base::Status commit(const git::Runner& runner, const std::vector<std::string>& args,
                    const RepoPluginFacts* known = nullptr);

// The enabled plugins' pre-commit hooks; with autoStageAll (commit -a) they see the index the
// commit will record.
base::Status preCommitHooks(const git::Runner& runner, bool autoStageAll, bool quietRefresh,
                            const RepoPluginFacts* known = nullptr);

// Compares git's user name and email with the server account; on a difference prints what
// differs and how to fix it, and answers false.
bool identityMatches(const repository::Account& local, const corvan::Account& server, platform::OutputStream& out);
// The four commands that set git's identity to the server account's, as shown to the
// user: name and email for the repository, then name and email globally.
std::vector<std::string> identityFixes(const corvan::Account& server);

// Whether the commit flow measures the lines of a commit: not while a merge is concluded,
// and only when the server's commit limit is on.
enum class CommitLineCheck { Off, InMerge, On };
CommitLineCheck commitLineCheck(bool inMerge, const corvan::AdvancedSettings& settings);

// What a scanned commit command line records, as git decides it. Refused where that
// cannot be known before git runs: --interactive/--patch (chosen while git runs) and
// --pathspec-from-file=- (the paths are git's standard input).
base::Result<validators::CommitContents> commitContents(const git::Runner& runner, const CommitArgs& scan);

// The commit flow's line-limit check for a scanned command line; an amend is measured
// against the commit it replaces.
base::Result<std::unique_ptr<validators::CommitLinesValidator>> commitLinesValidator(
    const git::Runner& runner, const corvan::AdvancedSettings& settings, const ignore::Request& request,
    const CommitArgs& scan);

}  // namespace qel::flows
