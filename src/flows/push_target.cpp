#include "flows/push_target.hpp"

#include <string_view>

#include <fmt/format.h>

namespace qel::flows {
namespace {

bool takesSeparateValue(std::string_view arg) {
  if (arg == "--push-option" || arg == "--repo" || arg == "--receive-pack" || arg == "--exec") return true;
  // A cluster of short switches whose last letter is -o takes the next argument.
  return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && arg.back() == 'o' && arg.find('o') == arg.size() - 1;
}

std::optional<std::string> configured(const git::Runner& runner, const std::string& key) {
  git::OutputResult value = runner.Output("config", {"--get", key});
  if (!value || value.text.empty()) return std::nullopt;
  return value.text;
}

PushTarget targetNamed(repository::Repository& repo, const std::string& name) {
  if (repository::GitRemoter* remote = repo.GetRemote(name)) return PushTarget{remote, {}};
  return PushTarget{nullptr, name};
}

}  // namespace

std::optional<std::string> pushRepositoryArgument(const std::vector<std::string>& args) {
  std::optional<std::string> repoOption;
  bool valueNext = false;
  bool afterSeparator = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (valueNext) {
      valueNext = false;
      if (args[i - 1] == "--repo") repoOption = arg;
      continue;
    }
    if (!afterSeparator && arg == "--") {
      afterSeparator = true;
      continue;
    }
    if (afterSeparator || arg.empty() || arg[0] != '-' || arg == "-") return arg;
    if (arg.rfind("--repo=", 0) == 0) repoOption = arg.substr(7);
    valueNext = takesSeparateValue(arg);
  }
  return repoOption;
}

PushTarget selectPushTarget(const git::Runner& runner, repository::Repository& repo,
                            const std::vector<std::string>& args) {
  if (auto named = pushRepositoryArgument(args)) return targetNamed(repo, *named);
  const std::string branch = repo.GetCurrent().Branch;
  std::optional<std::string> pushRemote;
  if (!branch.empty()) pushRemote = configured(runner, fmt::format("branch.{}.pushRemote", branch));
  if (!pushRemote) pushRemote = configured(runner, "remote.pushDefault");
  if (pushRemote) return targetNamed(repo, *pushRemote);
  return PushTarget{repo.GetDefaultRemote(), {}};
}

}  // namespace qel::flows
