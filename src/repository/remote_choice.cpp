#include "repository/remote_choice.hpp"

#include <map>
#include <string_view>

#include <fmt/format.h>

namespace qel::repository {
namespace {

// A branch name inside a POSIX extended regular expression: every character that could mean
// something else is escaped.
std::string regexLiteral(std::string_view text) {
  std::string literal;
  for (char c : text) {
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) literal += '\\';
    literal += c;
  }
  return literal;
}

// Every value of the keys the pattern matches, as `git config -z --get-regexp` lists them:
// "key LF value NUL", the key's section and name in lower case; the last value of a key is
// the one git uses.
std::map<std::string, std::string> configuredValues(const git::Runner& runner, const std::string& pattern) {
  std::map<std::string, std::string> values;
  git::OutputResult listed = runner.Output("config", {"-z", "--get-regexp", pattern});
  if (!listed) return values;
  size_t start = 0;
  while (start < listed.text.size()) {
    size_t end = listed.text.find('\0', start);
    if (end == std::string::npos) end = listed.text.size();
    const std::string_view entry = std::string_view(listed.text).substr(start, end - start);
    const size_t feed = entry.find('\n');
    const std::string key(entry.substr(0, feed));
    values[key] = feed == std::string_view::npos ? std::string() : std::string(entry.substr(feed + 1));
    start = end + 1;
  }
  return values;
}

}  // namespace

std::string CheckedOutBranch(const git::Runner& runner) {
  constexpr std::string_view kHeads = "refs/heads/";
  git::OutputResult ref = runner.Output("symbolic-ref", {"-q", "HEAD"});
  if (!ref || !ref.text.starts_with(kHeads)) return {};
  return ref.text.substr(kHeads.size());
}

std::string chooseRemote(RemotePurpose purpose, const RemoteFacts& facts) {
  if (facts.operand) return *facts.operand;
  if (purpose == RemotePurpose::Push) {
    if (!facts.branchPushRemote.empty()) return facts.branchPushRemote;
    if (!facts.pushDefault.empty()) return facts.pushDefault;
  }
  if (!facts.branchRemote.empty()) return facts.branchRemote;
  if (facts.remoteNames.size() == 1) return facts.remoteNames.front();
  return "origin";
}

RemoteFacts readRemoteFacts(const git::Runner& runner, const std::string& branch,
                            const std::vector<std::string>& remoteNames, std::optional<std::string> operand) {
  RemoteFacts facts;
  facts.operand = std::move(operand);
  facts.branch = branch;
  facts.remoteNames = remoteNames;
  if (facts.operand) return facts;
  // The three keys in one read.
  const std::string branchKeys = fmt::format("branch.{}.", branch);
  const std::string pattern = branch.empty() ? "^remote\\.pushdefault$"
                                             : fmt::format("^(remote\\.pushdefault|branch\\.{}\\.(pushremote|remote))$",
                                                           regexLiteral(branch));
  std::map<std::string, std::string> values = configuredValues(runner, pattern);
  facts.pushDefault = values["remote.pushdefault"];
  if (!branch.empty()) {
    facts.branchPushRemote = values[branchKeys + "pushremote"];
    facts.branchRemote = values[branchKeys + "remote"];
  }
  return facts;
}

}  // namespace qel::repository
