// The description of a command for the command-line parser: names, texts, flags,
// argument-count checks, handler and hooks, and its sub-commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/flags.hpp"
#include "platform/platform.hpp"

namespace qel::cli {

class CommandNode;

// Where a command reads and writes: injectable so that tests can capture the output, and
// shared so that a handler can hand the streams on to a child process.
using platform::Streams;

// What a handler or hook is given: the command being run (with its parsed flags), its
// arguments (positional ones only, or every argument as typed for an unparsed command),
// and the streams.
struct Context {
  CommandNode& command;
  const std::vector<std::string>& args;
  const Streams& streams;
  // How many of args stood before the word that chose this command (options meant for
  // the program as a whole, as in git -c a=b commit).
  size_t leading = 0;

  // The command's input; a handler that reads none may be given none.
  platform::InputStream& in() const { return *streams.in; }
  platform::OutputStream& out() const { return *streams.out; }
  platform::OutputStream& err() const { return *streams.err; }
};

using Handler = std::function<base::Status(Context&)>;
using ArgsValidator = std::function<base::Status(const std::vector<std::string>&)>;

// Argument-count checks, run on the arguments the handler would receive.
ArgsValidator NoArgs();
ArgsValidator ArbitraryArgs();
ArgsValidator ExactArgs(int n);
ArgsValidator MinimumNArgs(int n);

class CommandNode {
 public:
  // use: the name followed by an optional argument synopsis ("help [command]").
  explicit CommandNode(std::string use, std::string shortText = {});
  CommandNode(const CommandNode&) = delete;
  CommandNode& operator=(const CommandNode&) = delete;

  std::string Use;
  std::string Short;                 // one line, shown in lists of commands
  std::string Long;                  // shown at the top of the command's help when set
  std::vector<std::string> Aliases;
  // Unparsed: no option is interpreted; every argument reaches the handler as typed.
  bool Unparsed = false;
  // The program name a root is started under when that differs from its name (the tool's
  // tree under the name git); completion scripts bind to it and keep their functions apart.
  std::string CalledAs;
  ArgsValidator Args;                // empty: any number of arguments
  Handler Run;                       // empty: the command only groups sub-commands
  // Runs before the handler of this command and of every descendant without a hook of
  // its own (the nearest one up the tree wins).
  Handler PreRun;
  // Runs only after the handler returned without error.
  Handler PostRun;

  // The first word of Use.
  std::string name() const;
  // Names from the root down to this command, separated by blanks ("qel plugin config").
  std::string path() const;
  // True when word is the command's name or one of its aliases.
  bool answersTo(std::string_view word) const;

  CommandNode* parent() const { return parent_; }
  const CommandNode& root() const;
  CommandNode& root();

  CommandNode& addCommand(std::unique_ptr<CommandNode> child);
  CommandNode& addCommand(std::string use, std::string shortText = {});
  // A sub-command made only when something asks for it by one of its names (its name first,
  // then its aliases, which must be the ones the made command has) or asks for all of them:
  // a run names one command or none, and making the whole tree would cost every run.
  using Maker = std::function<std::unique_ptr<CommandNode>()>;
  void addCommand(std::vector<std::string> names, Maker make);
  // Every sub-command in registration order, made if it was not yet.
  std::vector<CommandNode*> commands() const;
  // Each sub-command's names (its name, then its aliases), without making any.
  std::vector<std::vector<std::string>> commandNames() const;
  bool hasCommands() const { return !children_.empty(); }
  // Whether a sub-command answers to word, without making it.
  bool answersAmongCommands(std::string_view word) const;
  // The first sub-command (in registration order) answering to word, or null.
  CommandNode* findCommand(std::string_view word) const;

  FlagSet& flags() { return flags_; }
  const FlagSet& flags() const { return flags_; }

 private:
  struct Child {
    std::vector<std::string> names;  // for a command not yet made
    Maker make;
    std::unique_ptr<CommandNode> made;
  };
  CommandNode* made(Child& child) const;

  CommandNode* parent_ = nullptr;
  // Made on demand by lookups that are themselves const.
  mutable std::vector<Child> children_;
  FlagSet flags_;
};

}  // namespace qel::cli
