// git clone: a repository on a configured server is cloned with the tool's credentials;
// anything else is plain git clone with the arguments as typed.
#include "flows/clone_args.hpp"
#include "flows/pull.hpp"
#include "log/log.hpp"
#include "repository/remote.hpp"

namespace qel::flows {

base::Status doClone(const git::Runner& runner, const std::vector<std::string>& args) {
  const CloneOperands operands = parseCloneArgs(args);
  if (!operands.repository) return base::fail("no clone url specified");
  // A local path, a file:// URL or any address the tool does not model is git's alone.
  auto url = git::ParseUrl(*operands.repository);
  if (!url) return runner.Run("clone", args);
  log::debugf("parsed url: {}", git::formatUrl(*url));
  TRY_ASSIGN(std::unique_ptr<repository::UrlRemoter> remote, repository::ParseRemote(*url, runner));
  if (!remote->InScope()) return runner.Run("clone", args);
  log::info("clone with qel");
  return runner.RunWithQel("clone", remote->Protocol(), args);
}

}  // namespace qel::flows
