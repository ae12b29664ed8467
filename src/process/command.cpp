/*
 * Collects what a child process needs and turns it into a platform::ProcessDescription only when
 * Run or Exec is called. Flags, sub-command words and arguments sit in separate lists, so the
 * order of builder calls matters within one list but not between them. An unset envs_ means the
 * child inherits the tool's environment, while a set one, even empty, is all the child gets; the
 * environment builders therefore first settle which case they are in.
 */
#include "process/command.hpp"

#include "log/log.hpp"

namespace qel::process {
namespace {

bool hasFolder(std::string_view program) { return program.find_first_of(platform::kPathSeparators) != std::string_view::npos; }

// The command line as logged: the program, then every argument after one blank, without
// quoting. A password inside a URL is masked.
std::string commandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = program;
  for (const auto& arg : args) {
    line += ' ';
    line += arg.find("://") == std::string::npos ? arg : log::maskUrlPassword(arg);
  }
  return line;
}

}  // namespace

Command& Command::WithCommand(std::string name) {
  command_ = std::move(name);
  return *this;
}

Command& Command::WithEnv(std::vector<std::string>&& entries) {
  // An empty list passed here still sets envs_, so a command that inherited its environment no
  // longer does.
  if (!envs_ || envs_->empty()) {
    envs_ = std::move(entries);
    return *this;
  }
  return append(*envs_, entries);
}

Command& Command::WithoutEnv(std::string_view namePrefix) {
  if (!envs_) envs_ = platform::environment();
  // The test runs on the whole NAME=value entry: the prefix GIT_ drops GIT_DIR=/r, and GIT_DIR=
  // drops that one variable only.
  std::erase_if(*envs_, [namePrefix](const std::string& entry) {
    return entry.compare(0, namePrefix.size(), namePrefix) == 0;
  });
  return *this;
}

Command& Command::WithDir(std::string folder) {
  workdir_ = std::move(folder);
  return *this;
}

Command& Command::WithOpt(const std::vector<OptionPtr>& options) {
  for (const auto& option : options) applyOption(option);
  return *this;
}

Command& Command::append(std::vector<std::string>& list, std::initializer_list<std::string_view> words) {
  for (auto word : words) list.emplace_back(word);
  return *this;
}

Command& Command::append(std::vector<std::string>& list, const std::vector<std::string>& words) {
  list.insert(list.end(), words.begin(), words.end());
  return *this;
}

std::vector<std::string>& Command::envList() {
  if (!envs_) envs_.emplace();
  return *envs_;
}

void Command::applyOption(const OptionPtr& option) {
  if (option) option->Apply(*this);
}

std::vector<std::string> Command::arguments() const {
  std::vector<std::string> all;
  all.reserve(flags_.size() + subNames_.size() + args_.size());
  // git reads its own options before the sub-command: flags -C /r, word push and argument origin
  // give -C /r push origin.
  all.insert(all.end(), flags_.begin(), flags_.end());
  all.insert(all.end(), subNames_.begin(), subNames_.end());
  all.insert(all.end(), args_.begin(), args_.end());
  return all;
}

platform::ProcessDescription Command::description(std::optional<std::vector<std::string>> env) const {
  platform::ProcessDescription spec;
  spec.program = command_;
  if (!command_.empty() && !hasFolder(command_)) {
    // A bare name that is not found stays as given; a name with a folder part is not looked up.
    if (auto found = platform::lookPath(command_)) spec.program = *found;
  }
  spec.args = arguments();
  spec.env = std::move(env);
  spec.workdir = workdir_;
  spec.deadline = deadline_;
  spec.in = stdin_;
  spec.out = stdout_;
  spec.err = stderr_;
  log::debugf("Running command: {}", commandLine(spec.program, spec.args));
  return spec;
}

base::Status Command::Run() const { return platform::runProcess(description(envs_)); }

base::Status Command::Exec() const& { return platform::execProcess(description(envs_)); }

// The move leaves envs_ set but emptied, so after a failed start this command no longer holds its
// environment.
base::Status Command::Exec() && { return platform::execProcess(description(std::move(envs_))); }

Command NewStandardCommand(const platform::Streams& streams) {
  Command command;
  command.WithEnv(platform::environment());
  command.WithOpt(std::make_shared<OptionStdin>(streams.in), std::make_shared<OptionStdout>(streams.out),
                  std::make_shared<OptionStderr>(streams.err));
  return command;
}

RecordCommand NewRecordCommand(InputStreamPtr in) {
  RecordCommand recorded;
  recorded.command.WithOpt(std::make_shared<OptionStdin>(std::move(in)));
  recorded.record = WithRecord(recorded.command);
  return recorded;
}

// The command and the returned record share the buffers, so the output stays readable after the
// command is gone.
std::shared_ptr<RecordStream> WithRecord(Command& command) {
  auto record = std::make_shared<RecordStream>();
  command.WithOpt(record);
  return record;
}

}  // namespace qel::process
