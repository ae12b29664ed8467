// What a push will really change on the server, as git itself resolves the command line:
// the ref updates of a dry run (refspecs, --all, --tags, push.default, remote.<name>.push),
// and where the lines of each update are counted from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "git/runner.hpp"

namespace qel::git {

// One line of `git push --porcelain`: a ref the push would create, move or delete.
struct RefUpdate {
  enum class Kind { FastForward, Forced, Created, Deleted, Rejected, UpToDate };
  Kind kind = Kind::FastForward;
  std::string source;       // the local side as git names it: a full ref or the expression typed
  std::string destination;  // the full ref on the server
  std::string oldId;        // what the server has now, when the summary names it
  std::string newId;        // what will be sent, when the summary names it

  // Whether the push will change the server's ref at all.
  bool changes() const { return kind != Kind::Rejected && kind != Kind::UpToDate; }
};

// Reads the porcelain report of a push made with core.abbrev=no (full object names in the
// summaries). Lines other than ref lines ("To <url>", "Done") are passed over.
std::vector<RefUpdate> parsePushPorcelain(std::string_view report);

// The ref updates git would make for `git push <args>`, from a dry run against the server
// with the tool's credentials; the user's own pre-push hook is not run for it. The dry-run
// options go at endOfOptions (the "--" that ended the user's options), else at the end. A
// failing dry run (a refused argument, an unreachable server) comes back with git's words:
// the real push would fail the same way.
base::Result<std::vector<RefUpdate>> PushUpdates(const Runner& runner, const std::vector<std::string>& args,
                                                 std::optional<size_t> endOfOptions = std::nullopt);

// The commits the server's refs point at (tags and their peeled commits included), as git
// lists them for the URL the push goes to; asked once, when a count first needs them.
class ServerCommits {
 public:
  ServerCommits(const Runner& runner, std::string url) : runner_(&runner), url_(std::move(url)) {}
  base::Result<std::vector<std::string>> ids();

 private:
  const Runner* runner_;
  std::string url_;
  std::optional<std::vector<std::string>> ids_;
};

// The commit the server already has that the lines of an update are counted from. A
// fast-forward counts from the server's commit; a forced update from where the two histories
// meet; a new ref (or one whose old commit is not known here) from the newest first-parent
// ancestor of what it sends that one of the server's refs holds, or from the empty tree when
// the whole history is new. Remote-tracking refs are not asked: they are local and anyone
// can point one anywhere.
// sent: what SentCommit names for the update.
base::Result<std::string> CountBase(const Runner& runner, ServerCommits& held, const RefUpdate& update,
                                    const std::string& sent);

// The commit an update sends: its new object peeled to a commit.
base::Result<std::string> SentCommit(const Runner& runner, const RefUpdate& update);

// The name of a full ref without its refs/heads/ or refs/tags/ part.
std::string shortRefName(std::string_view ref);

}  // namespace qel::git
