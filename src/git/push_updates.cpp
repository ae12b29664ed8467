#include "git/push_updates.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "git/empty_tree.hpp"
#include "git/routing.hpp"
#include "platform/platform.hpp"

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

// The newest first-parent ancestor of tip that one of the server's refs already holds.
base::Result<std::string> heldBase(const Runner& runner, ServerCommits& held, const std::string& tip) {
  TRY_ASSIGN(std::vector<std::string> ids, held.ids());
  std::string exclusions;
  for (const std::string& id : ids) exclusions += "^" + id + "\n";
  // Read from standard input: a server may have more refs than a command line holds. An
  // id this repository lacks is passed over: nothing here descends from it.
  const Options input = {std::make_shared<process::OptionStdin>(std::make_shared<platform::StringInput>(exclusions))};
  OutputResult unsent = runner.Output("rev-list", {"--first-parent", "--ignore-missing", "--stdin", tip}, input);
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

base::Result<std::vector<RefUpdate>> PushUpdates(const Runner& runner, const std::vector<std::string>& args,
                                                 std::optional<size_t> endOfOptions) {
  const Options options = RoutedRunOptions({"-c", "core.abbrev=no"});
  // After every option of the user's, where git reads them last: a --no-dry-run, --quiet or
  // --no-porcelain typed by the user must not turn the question into a push, or its answer
  // into silence.
  const std::vector<std::string> guards = {"--porcelain", "--dry-run", "--no-verify", "--no-quiet"};
  std::vector<std::string> dryRun = args;
  const size_t at = std::min(endOfOptions.value_or(args.size()), args.size());
  dryRun.insert(dryRun.begin() + static_cast<std::ptrdiff_t>(at), guards.begin(), guards.end());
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

base::Result<std::vector<std::string>> ServerCommits::ids() {
  if (ids_) return *ids_;
  // Protocol version 0 lists the refs in the first authenticated answer; version 2 asks for
  // them in a request of its own, a round trip more on a slow link. The list is the same.
  const Options options = RoutedRunOptions({"-c", "protocol.version=0"});
  OutputResult listed = runner_->Output("ls-remote", {"--", url_}, options);
  if (!listed) return base::fail(listed.error().withChildWords(listed.text));
  std::vector<std::string> held;
  size_t start = 0;
  while (start < listed.text.size()) {
    size_t feed = listed.text.find('\n', start);
    if (feed == std::string::npos) feed = listed.text.size();
    const std::string_view line = std::string_view(listed.text).substr(start, feed - start);
    const size_t tab = line.find('\t');
    if (tab != std::string_view::npos && tab > 0) held.emplace_back(line.substr(0, tab));
    start = feed + 1;
  }
  ids_ = std::move(held);
  return *ids_;
}

base::Result<std::string> CountBase(const Runner& runner, ServerCommits& held, const RefUpdate& update,
                                    const std::string& sent) {
  if (update.kind == RefUpdate::Kind::FastForward && knownCommit(runner, update.oldId)) return update.oldId;
  if (!update.oldId.empty()) {
    // git finds no meeting point for a commit this repository does not have.
    OutputResult meet = runner.Output("merge-base", {update.oldId, sent});
    if (meet) return meet.text;
  }
  return heldBase(runner, held, sent);
}

std::string shortRefName(std::string_view ref) {
  for (std::string_view prefix : {"refs/heads/", "refs/tags/"}) {
    if (ref.substr(0, prefix.size()) == prefix) return std::string(ref.substr(prefix.size()));
  }
  return std::string(ref);
}

}  // namespace qel::git
