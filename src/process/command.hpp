// Descriptions of child processes (program, leading options, sub-command words,
// arguments, environment, folder, streams) that are built, cloned and run; nothing starts
// a child any other way.
#pragma once

#include <chrono>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "process/option.hpp"

namespace qel::process {

template <class... S>
concept Words = (std::convertible_to<S, std::string_view> && ...);

class Command {
 public:
  // Builders change the command in place and return it for chaining.
  Command& WithCommand(std::string name);
  template <class... S> requires Words<S...>
  Command& WithSubName(S&&... words) { return append(subNames_, {std::string_view(words)...}); }
  Command& WithSubName(const std::vector<std::string>& words) { return append(subNames_, words); }
  template <class... S> requires Words<S...>
  Command& WithFlag(S&&... options) { return append(flags_, {std::string_view(options)...}); }
  Command& WithFlag(const std::vector<std::string>& options) { return append(flags_, options); }
  template <class... S> requires Words<S...>
  Command& WithArg(S&&... arguments) { return append(args_, {std::string_view(arguments)...}); }
  Command& WithArg(const std::vector<std::string>& arguments) { return append(args_, arguments); }
  // On a command that inherits the environment, the result holds only these entries.
  template <class... S> requires Words<S...>
  Command& WithEnv(S&&... entries) { return append(envList(), {std::string_view(entries)...}); }
  Command& WithEnv(const std::vector<std::string>& entries) { return append(envList(), entries); }
  // The same, taking the entries over rather than copying them when the list is empty.
  Command& WithEnv(std::vector<std::string>&& entries);
  // Drops every environment entry whose name starts with the prefix; a command that
  // inherits the environment gets a copy of it first.
  Command& WithoutEnv(std::string_view namePrefix);
  Command& WithDir(std::string folder);
  // The child (and what it starts) is killed once it has run this long; Run then fails
  // with platform::ErrDeadlinePassed.
  Command& WithDeadline(std::chrono::milliseconds limit) {
    deadline_ = limit;
    return *this;
  }
  template <class... O> requires(std::convertible_to<O, OptionPtr> && ...)
  Command& WithOpt(O&&... options) {
    (applyOption(OptionPtr(std::forward<O>(options))), ...);
    return *this;
  }
  Command& WithOpt(const std::vector<OptionPtr>& options);

  // A copy whose lists are its own; the streams are the same objects.
  Command Clone() const { return *this; }

  // Starts the child, waits for it, and returns nothing for status 0, the exit report
  // ("exit status N") for another status, or the start error.
  base::Status Run() const;
  // Hands the process over to the child when nothing is left to do after it (see
  // platform::execProcess); returns only when the child could not be started. A command
  // handed over as it goes hands its environment list to the child without a copy.
  base::Status Exec() const&;
  base::Status Exec() &&;

  const std::string& command() const { return command_; }
  const std::vector<std::string>& subNames() const { return subNames_; }
  const std::vector<std::string>& args() const { return args_; }
  const std::vector<std::string>& flags() const { return flags_; }
  const std::optional<std::vector<std::string>>& envs() const { return envs_; }
  const std::string& workdir() const { return workdir_; }
  const OutputStreamPtr& stdoutStream() const { return stdout_; }
  const OutputStreamPtr& stderrStream() const { return stderr_; }
  const InputStreamPtr& stdinStream() const { return stdin_; }
  // The child's arguments after the program: flags, then sub-command words, then args.
  std::vector<std::string> arguments() const;

  // Used by the options.
  void setStdout(OutputStreamPtr stream) { stdout_ = std::move(stream); }
  void setStderr(OutputStreamPtr stream) { stderr_ = std::move(stream); }
  void setStdin(InputStreamPtr stream) { stdin_ = std::move(stream); }

 private:
  Command& append(std::vector<std::string>& list, std::initializer_list<std::string_view> words);
  Command& append(std::vector<std::string>& list, const std::vector<std::string>& words);
  std::vector<std::string>& envList();
  void applyOption(const OptionPtr& option);
  platform::ProcessDescription description(std::optional<std::vector<std::string>> env) const;

  std::string command_;
  std::vector<std::string> subNames_;
  std::vector<std::string> args_;
  std::vector<std::string> flags_;
  std::optional<std::vector<std::string>> envs_;
  std::string workdir_;
  std::optional<std::chrono::milliseconds> deadline_;
  OutputStreamPtr stdout_;
  OutputStreamPtr stderr_;
  InputStreamPtr stdin_;
};

// A command with a copy of the tool's whole environment, connected to the streams.
Command NewStandardCommand(const platform::Streams& streams = platform::Streams::standard());

struct RecordCommand {
  Command command;
  std::shared_ptr<RecordStream> record;
};
// A command that inherits the environment, reads the given input and records its output.
RecordCommand NewRecordCommand(InputStreamPtr in = platform::standardInput());

// Records the command's output from now on; read the result after Run.
std::shared_ptr<RecordStream> WithRecord(Command& command);

}  // namespace qel::process
