// The git runner: the one way the system runs the real git, capturing its output or
// letting it talk to the user, plus the small queries that read repository facts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "process/command.hpp"
#include "config/config.hpp"
#include "git/url.hpp"

namespace qel::git {

using Options = std::vector<process::OptionPtr>;

// What a captured run gives: git's standard output (without one trailing line break) on
// success; on failure git's standard error (likewise trimmed) and the error.
struct OutputResult {
  std::string text;
  base::Status status;

  explicit operator bool() const { return status.has_value(); }
  const base::Error& error() const { return status.error(); }
};

// One value read from git's configuration; empty when unset or unreadable.
class Config {
 public:
  Config() = default;
  explicit Config(std::string s) : s_(std::move(s)) {}
  bool IsNil() const { return s_.empty(); }
  const std::string& String() const { return s_; }
  // The value split at every line break; an empty value gives one empty string.
  std::vector<std::string> List() const;

 private:
  std::string s_;
};

using TypeConfigScope = std::string;

struct ConfigOrigin {
  TypeConfigScope Scope;
  std::string Source;
  std::string Key;
  std::string Value;
};

// The kind of a ref name as typed on a push command line.
enum RefType : int {
  RefTypeUnknown = 0,
  RefTypeBranch = 1,  // refs/heads/
  RefTypeTag = 2,     // refs/tags/
  RefTypeReview = 3,  // refs/for/
};

// The sentinel for a git setting that is not set ("git config not found").
extern const base::ErrorIdentity ErrGitConfigNotFound;

class Runner {
 public:
  // The base command runs the configured git with a snapshot of the tool's
  // environment and its standard streams. Nothing is checked here.
  explicit Runner(config::Config& cfg, const platform::Streams& streams = platform::Streams::standard());
  // The same with the git to run given, for a configuration that leaves git.path to the
  // search: the file keeps what the user wrote.
  Runner(config::Config& cfg, std::string gitPath, const platform::Streams& streams = platform::Streams::standard());

  OutputResult Output(const std::string& name, const std::vector<std::string>& args = {},
                      const Options& options = {}) const;
  base::Status Run(const std::string& name, const std::vector<std::string>& args = {},
                   const Options& options = {}) const;
  // A query of the tool's own whose answer is git's status; what git prints stays with the tool.
  base::Status Check(const std::string& name, const std::vector<std::string>& args = {}) const;

  // Queries.
  OutputResult CurrBranch() const;
  git::Config GetUser() const;
  git::Config GetEmail() const;
  git::Config GetBranchRemote(const std::string& branch) const;
  base::Result<std::vector<std::string>> ListRemotes() const;
  // Every remote git knows by name: those of its configuration (ListRemotes), then those
  // defined only by a file in the repository's "remotes" or "branches" folder, which git
  // reads for a name its configuration does not define (and "git remote" does not list).
  // gitDir, when given, receives the repository's git folder (GetMetaDir), asked on the way.
  base::Result<std::vector<std::string>> ListAllRemotes(std::optional<std::string>* gitDir = nullptr) const;
  // The URLs git uses for a remote, as git itself resolves them (git remote get-url), with
  // url.<base>.insteadOf and, for pushes, pushurl and url.<base>.pushInsteadOf applied, from
  // the configuration, the command line's -c options or a remotes/branches file. Fetches use
  // one URL; pushes go to every URL given. A remote without any URL gives its own name, as
  // git then reads the name as a path.
  base::Result<std::vector<std::string>> RemoteUrls(const std::string& remote, bool push) const;
  bool IsGitRepo() const;
  // The git folder the repository's linked worktrees share (git rev-parse --git-common-dir),
  // as an absolute path: where every per-repository file of the tool lives.
  base::Result<std::string> GetMetaDir() const;
  bool InMerge() const;
  // What an amended commit is measured against: HEAD's parent, or the empty tree when HEAD
  // has none.
  base::Result<std::string> AmendBase() const;
  // The remote's fetch URL as git resolves it (RemoteUrls), parsed.
  base::Result<Url> GetRepoUrl(const std::string& remote) const;

  // git's whole configuration with scopes and origins, read NUL-separated so that values
  // holding line breaks are read whole.
  base::Result<std::vector<ConfigOrigin>> ListConfigOriginsZ() const;

  // Runs git with the tool's credential helper and user agent for the protocol (see
  // routing.cpp).
  base::Status RunWithQel(const std::string& name, const Protocol& protocol,
                          const std::vector<std::string>& args = {}, const Options& options = {}) const;
  // The command RunWithQel runs, for a caller that hands the process over to it.
  base::Result<process::Command> RoutedCommand(const std::string& name, const Protocol& protocol,
                                               const std::vector<std::string>& args = {},
                                               const Options& options = {}) const;

  // Line statistics (diff.cpp): git's numstat records, one "added<TAB>deleted<TAB>path"
  // string per file with the path's real bytes (see splitNumstatRecords); added and deleted
  // files are left out. git's failure comes back unchanged. against is the commit the new
  // one will follow: HEAD, or for an amend what AmendBase names.
  base::Result<std::vector<std::string>> GetCommitLinesFromCached(const std::string& against = "HEAD") const;
  base::Result<std::vector<std::string>> GetCommitLinesAgainstHead(const std::vector<std::string>& pathspec,
                                                                   const std::string& against = "HEAD") const;
  base::Result<std::vector<std::string>> GetCommitLinesBetweenRefs(const std::string& from,
                                                                   const std::string& to) const;
  base::Result<std::vector<std::string>> GetCommitLinesIncludeMerged(const std::vector<std::string>& pathspec,
                                                                     const std::string& against = "HEAD") const;
  // The ignore-rule file as committed in HEAD (ignore.cpp); empty when there is none.
  std::string GetIgnoreContent() const;
  // Push-side queries (refs.cpp). GetRefType prints a found ref's id on standard output.
  RefType GetRefType(const std::string& ref) const;
  base::Result<bool> HasRemoteBranch(const std::string& remote, const std::string& branch) const;

  // A runner whose every git run starts with these options before the sub-command, as
  // the user typed them before it (git -C dir commit, git -c a=b push).
  Runner WithLeadingOptions(const std::vector<std::string>& options) const;
  // A copy whose git runs also get these NAME=value entries, over the tool's own.
  Runner WithEnvironment(const std::vector<std::string>& entries) const;
  // A runner for git work in another repository (a plugin's clone, refresh or update),
  // started in folder: none of the user's leading options, and none of the variables that
  // tie git to the user's repository (GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE... as git
  // itself names them), which would otherwise turn a reset meant for the plugin onto the
  // user's work. The streams and the rest of the environment stay.
  Runner ForOtherRepository(const std::string& folder) const;

  // The base command every run clones; never run itself.
  const process::Command& base() const { return cmd_; }

  std::string BinaryPath;
  config::Config& Config;

 private:
  git::Config getConfig(const std::string& key) const;
  // The base command for the tool's own queries.
  process::Command queryCommand() const;

  process::Command cmd_;
};

}  // namespace qel::git
