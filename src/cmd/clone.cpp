/*
 * Runs a clone in one of two ways, chosen by the remote that the URL among the arguments leads to:
 * plain git when it is out of scope, otherwise the runner's qel route with the remote's protocol.
 * Both routes receive the arguments unchanged, and a URL or remote that fails to parse ends the
 * command before git clone is started.
 */
#include "cmd/flow_cmd.hpp"
#include "cmd/pull.hpp"
#include "log/log.hpp"
#include "repository/remote.hpp"

namespace qel::cmd {
namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

base::Status doClone(const git::Runner& runner, const std::vector<std::string>& args) {
  const std::string* cloneUrl = nullptr;
  for (const auto& arg : args) {
    // The first match wins; the pointer refers into args, which outlives its use here.
    if (endsWith(arg, ".git")) {
      cloneUrl = &arg;
      break;
    }
  }
  if (cloneUrl == nullptr) return base::fail("no clone url specified");
  TRY_ASSIGN(git::Url url, git::ParseUrl(*cloneUrl));
  log::debugf("parsed url: {}", git::formatUrl(url));
  TRY_ASSIGN(std::unique_ptr<repository::UrlRemoter> remote, repository::ParseRemote(url, runner));
  if (!remote->InScope()) return runner.Run("clone", args);
  log::info("clone with qel");
  return runner.RunWithQel("clone", remote->Protocol(), args);
}

std::unique_ptr<cli::Command> newCloneCmd(Input& input) {
  return newFlowCmd(input, "clone", "Fetch changes to the repository",
                    [](const git::Runner& runner, const std::vector<std::string>& args, platform::OutputStream&) {
                      return doClone(runner, args);
                    });
}

}  // namespace qel::cmd
