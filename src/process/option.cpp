/*
 * Carries out each option as a call on the Command it is applied to: stream options replace the
 * stream in place, replacers wrap it, and flags and entries are added to the lists. Order matters:
 * a replacer applied after a RecordStream wraps its buffers, while one applied before it is
 * displaced.
 */
#include "process/option.hpp"

#include "process/command.hpp"

namespace qel::process {
namespace {

// The static empty string gives Stdout and Stderr something to refer to before Apply has made a
// buffer.
const std::string& bufferText(const std::shared_ptr<platform::BufferStream>& buffer) {
  static const std::string empty;
  return buffer ? buffer->data() : empty;
}

}  // namespace

void OptionStdout::Apply(Command& command) { command.setStdout(writer); }
void OptionStderr::Apply(Command& command) { command.setStderr(writer); }
void OptionStdin::Apply(Command& command) { command.setStdin(reader); }

void OptionStdoutReplacer::Apply(Command& command) { command.setStdout(replacer->Wrap(command.stdoutStream())); }
void OptionStderrReplacer::Apply(Command& command) { command.setStderr(replacer->Wrap(command.stderrStream())); }

void OptionAddFlag::Apply(Command& command) { command.WithFlag(Flags); }
void OptionAddEnv::Apply(Command& command) { command.WithEnv(Entries); }

void RecordStream::Apply(Command& command) {
  stdout_ = std::make_shared<platform::BufferStream>();
  stderr_ = std::make_shared<platform::BufferStream>();
  command.setStdout(stdout_);
  command.setStderr(stderr_);
}

const std::string& RecordStream::Stdout() const { return bufferText(stdout_); }
const std::string& RecordStream::Stderr() const { return bufferText(stderr_); }
std::string RecordStream::TakeStdout() { return stdout_ ? stdout_->take() : std::string(); }

}  // namespace qel::process
