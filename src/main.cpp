// The entry: recognise the personality, set up the logger, run the command tree and turn
// its outcome into the exit status. This is the one place the process ends after a failure;
// everything below hands its errors up as values.
#include <string>
#include <vector>

#include "cli/execute.hpp"
#include "cmd/cmd.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"
#include "platform/wide_args.hpp"
#include "runtime/runtime.hpp"

namespace {

using namespace qel;

// A command's own failure ends the tool by the exit rule: a git killed by a signal ends it
// by the same signal, as a shell's job would; a child's status is handed on; anything else
// is a fatal line.
[[noreturn]] void endByExitRule(const base::Error& error) {
  if (auto signal = error.killedBy()) platform::endBySignal(*signal);
  const auto hint = error.hint();
  if (auto code = error.exitCode()) {
    // A query of the tool's failed (not a repository, a broken configuration): git's own
    // words go with git's status. A git run that talked to the user has spoken already.
    if (auto words = error.childWords(); words && !words->empty()) platform::standardError()->write(*words + "\n");
    if (hint) platform::standardError()->write(*hint + "\n");
    platform::exitProcess(*code);
  }
  if (hint) {
    // The report first, then what to do about it.
    log::logger().write(log::Level::Fatal, error.message());
    platform::standardError()->write(*hint + "\n");
    platform::exitProcess(1);
  }
  log::fatal(error.message());
}

[[noreturn]] void finish(const base::Status& status) {
  if (status) platform::exitProcess(0);
  const base::Error& error = status.error();
  if (error.isOutcome() || error.killedBy()) endByExitRule(error);
  // The parser has reported the failure on standard error with the usage text. The message
  // goes to the tool's standard output as well, where a caller that reads only a command's
  // output (a script running the tool) still finds why it failed; git's standard output
  // carries git's bytes alone.
  if (runtime::current().Command->Kind != runtime::KindGit) platform::standardOutput()->write(error.message() + "\n");
  platform::exitProcess(1);
}

[[noreturn]] void run(const std::vector<std::string>& argv) {
  platform::installSignalHandling();
  if (auto detected = runtime::detect(argv.empty() ? "" : argv.front()); !detected) {
    // Without a personality there is no configuration to set the logger up from.
    log::fatal(detected.error().message());
  }
  log::setup();

  auto tree = cmd::NewRootCmd();
  if (!tree) log::fatal(tree.error().message());
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  if (runtime::current().Command->Kind == runtime::KindGit) {
    if (auto loaded = cmd::loadStandInConfiguration(*tree->input, args); !loaded) finish(loaded);
  }
  finish(cli::execute(*tree->root, args));
}

}  // namespace

// The entry itself stays here, chosen when the program is built: its name and form are the
// system's (the platform library is linked by every test, each with an entry of its own).
#ifdef _WIN32
// Windows hands over the command line in UTF-16; inside, all text is UTF-8.
int wmain(int argc, wchar_t** argv) { run(qel::platform::utf8Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { run(std::vector<std::string>(argv, argv + argc)); }
#endif
