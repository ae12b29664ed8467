// The small repository queries of the runner.
#include <algorithm>

#include <fmt/format.h>

#include "base/background.hpp"
#include "git/empty_tree.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"

namespace qel::git {

const base::ErrorIdentity ErrGitConfigNotFound{"git config not found"};

namespace {

// Splits at LF and returns at least one element: "a\nb" gives two, "" gives one empty string, and
// "a\n" gives "a" and an empty string. A caller for whom empty text means no elements has to test
// for that first.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    parts.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return parts;
    start = nl + 1;
  }
}

// The names of the regular files in a folder of the git folder; none when it is missing.
std::vector<std::string> filesIn(const std::string& gitDir, const char* folder) {
  const std::string dir = platform::joinPath(gitDir, folder);
  auto entries = platform::listDir(dir);
  std::vector<std::string> names;
  if (!entries) return names;
  for (const std::string& entry : *entries) {
    if (platform::isRegularFile(platform::joinPath(dir, entry))) names.push_back(entry);
  }
  // Sorted so that the result does not depend on the order in which the folder is listed.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> Config::List() const { return splitLines(s_); }

// A failed run gives a default Config, so callers cannot tell an unset key from a git that failed.
git::Config Runner::getConfig(const std::string& key) const {
  auto result = Output("config", {key});
  if (!result) return git::Config();
  return git::Config(result.text);
}

OutputResult Runner::CurrBranch() const { return Output("rev-parse", {"--abbrev-ref", "HEAD"}); }
git::Config Runner::GetUser() const { return getConfig("user.name"); }
git::Config Runner::GetEmail() const { return getConfig("user.email"); }
git::Config Runner::GetBranchRemote(const std::string& branch) const {
  return getConfig(fmt::format("branch.{}.remote", branch));
}

base::Result<std::vector<std::string>> Runner::ListRemotes() const {
  auto result = Output("remote");
  if (!result) return base::fail(result.error());
  // Without this test splitLines would report one remote with an empty name for a repository that
  // has none.
  if (result.text.empty()) return std::vector<std::string>{};
  return splitLines(result.text);
}

// Configured remotes come first, then names found only as files in the two folders. Only a failure
// of ListRemotes is an error: when the git folder cannot be told, the configured names are
// returned alone and gitDirOut is left untouched.
base::Result<std::vector<std::string>> Runner::ListAllRemotes(std::optional<std::string>* gitDirOut) const {
  // Two short git runs that need nothing of each other: side by side.
  auto askedDir = base::inBackground([this] { return GetMetaDir(); });
  TRY_ASSIGN(std::vector<std::string> names, ListRemotes());
  auto gitDir = askedDir.get();
  if (!gitDir) return names;
  if (gitDirOut != nullptr) *gitDirOut = *gitDir;
  for (const char* folder : {"remotes", "branches"}) {
    for (std::string& name : filesIn(*gitDir, folder)) {
      // A remote that is both configured and kept as a file is listed once, at its configured
      // place.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
  }
  return names;
}

base::Result<std::vector<std::string>> Runner::RemoteUrls(const std::string& remote, bool push) const {
  std::vector<std::string> args = {"get-url"};
  // For a push every push URL is asked for, one per line, since git sends to each of them; without
  // --all git names just one.
  if (push) args.insert(args.end(), {"--push", "--all"});
  args.insert(args.end(), {"--", remote});
  auto result = Output("remote", args);
  if (!result) {
    // Whatever made git fail, the caller gets ErrGitConfigNotFound wrapped with the remote's name.
    return base::fail(base::Error(ErrGitConfigNotFound).wrap(fmt::format("get url of remote {} failed", remote)));
  }
  return splitLines(result.text);
}

bool Runner::IsGitRepo() const {
  auto result = Output("rev-parse", {"--is-inside-work-tree"});
  // Success alone is not enough: in a bare repository or inside the git folder the command
  // succeeds but prints "false".
  return result && result.text == "true";
}

base::Result<std::string> Runner::GetMetaDir() const {
  // Absolute, so a leading -C names the same folder for git and for the tool.
  auto result = Output("rev-parse", {"--path-format=absolute", "--git-common-dir"});
  if (!result) return base::fail(result.error());
  return result.text;
}

// MERGE_HEAD resolves only while a merge waits to be concluded; -q keeps the usual miss silent.
bool Runner::InMerge() const { return Check("rev-parse", {"-q", "--verify", "MERGE_HEAD"}).has_value(); }

base::Result<std::string> Runner::AmendBase() const {
  // For a merge commit HEAD^ is the first parent.
  OutputResult parent = Output("rev-parse", {"-q", "--verify", "HEAD^"});
  if (parent) return parent.text;
  // A root commit: the amended one will have no parent, so everything in it counts.
  return EmptyTree(*this);
}

base::Result<Url> Runner::GetRepoUrl(const std::string& remote) const {
  TRY_ASSIGN(std::vector<std::string> urls, RemoteUrls(remote, false));
  // front() is valid even for an empty answer, because splitLines never returns an empty list.
  return ParseUrl(urls.front());
}

}  // namespace qel::git
