// The entry: recognise the personality, set up the logger, run the command tree and turn
// its outcome into the exit status.
#include <string>
#include <vector>

#include "cli/execute.hpp"
#include "cmd/cmd.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"
#include "platform/wide_args.hpp"
#include "runtime/runtime.hpp"

namespace {

[[noreturn]] void run(const std::vector<std::string>& argv) {
  using namespace qel;
  platform::installSignalHandling();
  runtime::detect(argv.empty() ? "" : argv.front());
  log::setup();

  auto tree = cmd::NewRootCmd();
  if (!tree) log::fatal(tree.error().message());
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  if (runtime::current().Command->Kind == runtime::KindGit) cmd::loadStandInConfiguration(*tree->input, args);
  auto status = cli::execute(*tree->root, args);
  if (!status) {
    platform::standardOutput()->write(status.error().message() + "\n");
    platform::exitProcess(1);
  }
  platform::exitProcess(0);
}

}  // namespace

#ifdef _WIN32
// Windows hands over the command line in UTF-16; inside, all text is UTF-8.
int wmain(int argc, wchar_t** argv) { run(qel::platform::utf8Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { run(std::vector<std::string>(argv, argv + argc)); }
#endif
