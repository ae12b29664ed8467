#include "repository/remote_choice.hpp"

#include <fmt/format.h>

namespace qel::repository {
namespace {

std::string configured(const git::Runner& runner, const std::string& key) {
  git::OutputResult value = runner.Output("config", {"--get", key});
  return value ? value.text : std::string();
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
  facts.pushDefault = configured(runner, "remote.pushDefault");
  if (!branch.empty()) {
    facts.branchPushRemote = configured(runner, fmt::format("branch.{}.pushRemote", branch));
    facts.branchRemote = configured(runner, fmt::format("branch.{}.remote", branch));
  }
  return facts;
}

}  // namespace qel::repository
