// The entry: recognise the personality, set up the logger, run the command tree and turn
// its outcome into the exit status.
#include <string>
#include <vector>

#include "cli/execute.hpp"
#include "cmd/cmd.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"
#include "runtime/runtime.hpp"

int main(int argc, char** argv) {
  using namespace qel;
  runtime::detect(argc > 0 ? argv[0] : "");
  log::setup();

  auto tree = cmd::NewRootCmd();
  if (!tree) log::fatal(tree.error().message());
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto status = cli::execute(*tree->root, args);
  if (!status) {
    platform::standardOutput()->write(status.error().message() + "\n");
    platform::exitProcess(1);
  }
  platform::exitProcess(0);
}
