// The small repository queries of the runner.
#include <fmt/format.h>

#include "git/empty_tree.hpp"
#include "git/runner.hpp"
#include "log/log.hpp"

namespace qel::git {

const base::ErrorIdentity ErrGitConfigNotFound{"git config not found"};

std::vector<std::string> Config::List() const {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t nl = s_.find('\n', start);
    parts.push_back(s_.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return parts;
    start = nl + 1;
  }
}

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
  std::vector<std::string> names;
  if (result.text.empty()) return names;
  size_t start = 0;
  while (true) {
    size_t nl = result.text.find('\n', start);
    names.push_back(result.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return names;
    start = nl + 1;
  }
}

bool Runner::IsGitRepo() const {
  auto result = Output("rev-parse", {"--is-inside-work-tree"});
  return result && result.text == "true";
}

base::Result<std::string> Runner::GetMetaDir() const {
  // Absolute, so a leading -C names the same folder for git and for the tool.
  auto result = Output("rev-parse", {"--path-format=absolute", "--git-common-dir"});
  if (!result) return base::fail(result.error());
  return result.text;
}

base::Result<std::string> Runner::GetTopDir() const {
  auto result = Output("rev-parse", {"--show-toplevel"});
  if (!result) return base::fail(result.error());
  return result.text;
}

bool Runner::InMerge() const { return Check("rev-parse", {"-q", "--verify", "MERGE_HEAD"}).has_value(); }

base::Result<std::string> Runner::AmendBase() const {
  OutputResult parent = Output("rev-parse", {"-q", "--verify", "HEAD^"});
  if (parent) return parent.text;
  // A root commit: the amended one will have no parent, so everything in it counts.
  return EmptyTree(*this);
}

base::Result<std::vector<ConfigOrigin>> parseConfigOrigins(const std::string& listing) {
  std::vector<ConfigOrigin> origins;
  if (listing.empty()) return origins;
  size_t start = 0;
  while (start <= listing.size()) {
    size_t nl = listing.find('\n', start);
    std::string line = listing.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string::npos ? std::string::npos : line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos || line.find('\t', t2 + 1) != std::string::npos) {
      return base::fail(line);
    }
    ConfigOrigin origin;
    origin.Scope = line.substr(0, t1);
    origin.Source = line.substr(t1 + 1, t2 - t1 - 1);
    if (origin.Source.rfind("file:", 0) == 0) origin.Source.erase(0, 5);
    std::string entry = line.substr(t2 + 1);
    size_t eq = entry.find('=');
    origin.Key = entry.substr(0, eq);
    // An entry without "=" is a key without a value; it reads as an empty value.
    if (eq != std::string::npos) origin.Value = entry.substr(eq + 1);
    origins.push_back(std::move(origin));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return origins;
}

base::Result<std::vector<ConfigOrigin>> Runner::ListConfigOrigins() const {
  auto result = Output("config", {"--list", "--show-origin", "--show-scope"});
  if (!result) return base::fail(result.error());
  auto origins = parseConfigOrigins(result.text);
  if (!origins) log::fatalf("invalid git config line in config: {}", origins.error().message());
  return origins;
}

base::Result<Url> Runner::GetRepoUrl(const std::string& remote) const {
  git::Config value = getConfig(fmt::format("remote.{}.url", remote));
  if (value.IsNil()) {
    return base::fail(base::Error(ErrGitConfigNotFound).wrap(fmt::format("get url of remote {} failed", remote)));
  }
  return ParseUrl(value.String());
}

}  // namespace qel::git
