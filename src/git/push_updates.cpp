#include "git/push_updates.hpp"

#include <fmt/format.h>

#include "git/empty_tree.hpp"
#include "git/routing.hpp"

namespace qel::git {
namespace {

RefUpdate::Kind kindOfFlag(char flag) {
  switch (flag) {
    case '+':
      return RefUpdate::Kind::Forced;
    case '*':
      return RefUpdate::Kind::Created;
    case '-':
      return RefUpdate::Kind::Deleted;
    case '!':
      return RefUpdate::Kind::Rejected;
    case '=':
      return RefUpdate::Kind::UpToDate;
    default:
      return RefUpdate::Kind::FastForward;
  }
}

// "old..new" for a fast-forward, "old...new (forced update)" for a forced one.
void readSummaryIds(std::string_view summary, RefUpdate& update) {
  if (summary.empty() || summary.front() == '[') return;
  const size_t dots = summary.find("..");
  if (dots == std::string_view::npos) return;
  update.oldId = std::string(summary.substr(0, dots));
  std::string_view rest = summary.substr(dots + 2);
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  update.newId = std::string(rest.substr(0, rest.find(' ')));
}

// "<flag>\t<from>:<to>\t<summary>"; a ref name never holds a tab or a colon.
bool readRefLine(std::string_view line, RefUpdate& update) {
  if (line.size() < 3 || line[1] != '\t') return false;
  const size_t tab = line.find('\t', 2);
  const std::string_view refs = line.substr(2, tab == std::string_view::npos ? std::string_view::npos : tab - 2);
  const size_t colon = refs.rfind(':');
  if (colon == std::string_view::npos) return false;
  update.kind = kindOfFlag(line[0]);
  update.source = std::string(refs.substr(0, colon));
  update.destination = std::string(refs.substr(colon + 1));
  if (tab != std::string_view::npos) readSummaryIds(line.substr(tab + 1), update);
  return true;
}

bool knownCommit(const Runner& runner, const std::string& id) {
  return !id.empty() && runner.Check("cat-file", {"-e", id + "^{commit}"}).has_value();
}

// The newest first-parent ancestor of tip that the remote-tracking refs already hold.
base::Result<std::string> trackedBase(const Runner& runner, const std::string& remoteName, const std::string& tip) {
  std::vector<std::string> args = {"--first-parent", tip};
  if (!remoteName.empty()) {
    args.emplace_back("--not");
    args.push_back(fmt::format("--remotes={}", remoteName));
  }
  OutputResult unsent = runner.Output("rev-list", args);
  if (!unsent) return base::fail(unsent.error());
  if (unsent.text.empty()) return tip;  // the server has every commit already
  const std::string oldest = unsent.text.substr(unsent.text.rfind('\n') + 1);
  OutputResult parent = runner.Output("rev-parse", {"-q", "--verify", oldest + "^"});
  if (parent) return parent.text;
  return EmptyTree(runner);
}

}  // namespace

std::vector<RefUpdate> parsePushPorcelain(std::string_view report) {
  std::vector<RefUpdate> updates;
  size_t start = 0;
  while (start < report.size()) {
    size_t feed = report.find('\n', start);
    if (feed == std::string_view::npos) feed = report.size();
    RefUpdate update;
    if (readRefLine(report.substr(start, feed - start), update)) updates.push_back(std::move(update));
    start = feed + 1;
  }
  return updates;
}

base::Result<std::vector<RefUpdate>> PushUpdates(const Runner& runner, const std::vector<std::string>& args) {
  std::vector<std::string> flags = RoutingOptions();
  flags.insert(flags.end(), {"-c", "core.abbrev=no"});
  const Options options = {std::make_shared<process::OptionAddFlag>(flags)};
  std::vector<std::string> dryRun = {"--porcelain", "--dry-run", "--no-verify"};
  dryRun.insert(dryRun.end(), args.begin(), args.end());
  // Captured by hand: a dry run that finds a rejected ref fails, and its report is still
  // the answer for the other refs.
  process::Command c = runner.base().Clone();
  c.WithoutEnv("GIT_TRACE");
  c.WithOpt(options).WithSubName("push").WithArg(dryRun);
  auto record = process::WithRecord(c);
  base::Status ran = c.Run();
  std::vector<RefUpdate> updates = parsePushPorcelain(record->Stdout());
  if (!ran && updates.empty()) {
    std::string words = record->Stderr();
    if (!words.empty() && words.back() == '\n') words.pop_back();
    return base::fail(ran.error().withChildWords(std::move(words)));
  }
  return updates;
}

base::Result<std::string> SentCommit(const Runner& runner, const RefUpdate& update) {
  const std::string& object = update.newId.empty() ? update.source : update.newId;
  OutputResult commit = runner.Output("rev-parse", {"-q", "--verify", object + "^{commit}"});
  if (!commit) return base::fail(fmt::format("cannot tell which commit {} sends", update.destination));
  return commit.text;
}

base::Result<std::string> CountBase(const Runner& runner, const std::string& remoteName, const RefUpdate& update) {
  TRY_ASSIGN(std::string sent, SentCommit(runner, update));
  if (update.kind == RefUpdate::Kind::FastForward && knownCommit(runner, update.oldId)) return update.oldId;
  if (knownCommit(runner, update.oldId)) {
    OutputResult meet = runner.Output("merge-base", {update.oldId, sent});
    if (meet) return meet.text;
  }
  return trackedBase(runner, remoteName, sent);
}

std::string shortRefName(std::string_view ref) {
  for (std::string_view prefix : {"refs/heads/", "refs/tags/"}) {
    if (ref.substr(0, prefix.size()) == prefix) return std::string(ref.substr(prefix.size()));
  }
  return std::string(ref);
}

}  // namespace qel::git
