// Choosing the command a command line names and running it with its hooks.
#include "cli/execute.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "cli/completion.hpp"
#include "cli/help.hpp"
#include "platform/platform.hpp"

namespace qel::cli {
namespace {

// How git reads an option before its sub-command: one that takes the next argument as its
// value, one that stands alone, or one git ends its option reading at (it answers itself,
// or it names no option git knows, and git reports it).
enum class GlobalOption { WithValue, Alone, Ends };

GlobalOption classifyGlobalOption(std::string_view arg) {
  static constexpr std::string_view withValue[] = {"-C",          "-c",          "--config-env", "--git-dir",
                                                   "--work-tree", "--namespace", "--super-prefix",
                                                   "--shallow-file"};
  static constexpr std::string_view alone[] = {
      "-p",  "--paginate", "-P", "--no-pager", "--bare", "--no-replace-objects",
      "--literal-pathspecs", "--no-literal-pathspecs", "--glob-pathspecs", "--noglob-pathspecs",
      "--icase-pathspecs", "--no-optional-locks"};
  static constexpr std::string_view joined[] = {"--config-env=", "--git-dir=", "--work-tree=", "--namespace=",
                                                "--super-prefix=", "--exec-path="};
  for (std::string_view name : withValue) {
    if (arg == name) return GlobalOption::WithValue;
  }
  for (std::string_view name : alone) {
    if (arg == name) return GlobalOption::Alone;
  }
  for (std::string_view prefix : joined) {
    if (arg.substr(0, prefix.size()) == prefix) return GlobalOption::Alone;
  }
  return GlobalOption::Ends;
}

}  // namespace

std::optional<size_t> gitCommandWordIndex(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("-")) return i;
    switch (classifyGlobalOption(arg)) {
      case GlobalOption::WithValue:
        ++i;
        break;
      case GlobalOption::Alone:
        break;
      case GlobalOption::Ends:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

namespace {

// Position of the argument that may name a sub-command of one of the tool's own commands.
std::optional<size_t> commandWordIndex(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return std::nullopt;
    bool takesValue = (arg.starts_with("--") && arg.find('=') == std::string::npos) ||
                      (arg.size() == 2 && arg[0] == '-');
    if (takesValue) {
      ++i;
    } else if (!arg.starts_with("-")) {
      return i;
    }
  }
  return std::nullopt;
}

// The hook of the command itself or of its nearest ancestor that has one.
const Handler* preRunFor(const CommandNode& command) {
  for (const CommandNode* c = &command; c != nullptr; c = c->parent()) {
    if (c->PreRun) return &c->PreRun;
  }
  return nullptr;
}

base::Status run(CommandNode& command, const std::vector<std::string>& args, size_t leading, const Streams& streams) {
  std::vector<std::string> positional = args;
  if (!command.Unparsed) {
    TRY_ASSIGN(positional, command.flags().parse(args));
    if (command.flags().getBool("help")) {
      printHelp(command, *streams.out);
      return base::ok();
    }
  }
  if (!command.Run) {
    if (!positional.empty()) {
      return base::fail(fmt::format("unknown command \"{}\" for \"{}\"", positional.front(), command.path()));
    }
    printHelp(command, *streams.out);
    return base::ok();
  }
  if (command.Args) TRY(command.Args(positional));
  Context context{command, positional, streams, command.Unparsed ? leading : 0};
  if (const Handler* preRun = preRunFor(command)) TRY((*preRun)(context));
  TRY(command.Run(context));
  if (command.PostRun) TRY(command.PostRun(context));
  return base::ok();
}

// Ends the process here rather than at the entry: nothing of the command line has run and
// the window that showed the message closes with the process, after the pause.
void refuseDesktopStart(platform::OutputStream& out) {
  if (!platform::startedFromDesktop()) return;
  out.write("This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n");
  std::this_thread::sleep_for(std::chrono::seconds(5));
  platform::exitProcess(1);
}

}  // namespace

Choice chooseCommand(CommandNode& root, std::vector<std::string> args) {
  CommandNode* command = &root;
  size_t leading = 0;
  while (command->hasCommands()) {
    // The root stands in for git, so its command line is read as git reads its own.
    auto index = command == &root ? gitCommandWordIndex(args) : commandWordIndex(args);
    if (!index) break;
    CommandNode* child = command->findCommand(args[*index]);
    if (child == nullptr) break;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(*index));
    command = child;
    leading = *index;
  }
  return Choice{command, std::move(args), leading};
}

void addDefaultCommands(CommandNode& root) {
  if (!root.hasCommands()) return;
  addHelpCommand(root);
  addCompletionCommand(root);
}

base::Status execute(CommandNode& root, const std::vector<std::string>& args, const Streams& streams) {
  refuseDesktopStart(*streams.out);
  addDefaultCommands(root);
  Choice choice = chooseCommand(root, args);
  auto status = run(*choice.command, choice.args, choice.leading, streams);
  // A command's own outcome is the entry's to report. A git killed by a signal (a reader of
  // its output that went away) ends the tool the same way and silently, as
  // `git version | head -1` ends without a word.
  if (!status && !status.error().isOutcome() && !status.error().killedBy()) {
    streams.err->write(fmt::format("Error: {}\n", status.error().message()));
    if (auto hint = status.error().hint()) streams.err->write(*hint + "\n");
    streams.err->write(usageText(*choice.command));
  }
  return status;
}

}  // namespace qel::cli
