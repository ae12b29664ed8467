// Pass-through: every command line that is not one of the tool's own goes to the real git.
#include <fmt/format.h>

#include "cmd/cmd.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::cmd {

void passThrough(Input& input, const std::vector<std::string>& args) {
  const std::string& name = args.front();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  auto status = input.runner->Run(name, rest);
  if (status) return;
  if (auto code = status.error().exitCode()) platform::exitProcess(*code);
  log::fatalf("Error running Git command: {}, {}\n", log::formatList(args), status.error().message());
}

}  // namespace qel::cmd
