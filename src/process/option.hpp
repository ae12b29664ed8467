// Small values that adjust a Command: where its streams go, extra leading options, and
// the recording of its output in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qel::process {

using OutputStreamPtr = std::shared_ptr<platform::OutputStream>;
using InputStreamPtr = std::shared_ptr<platform::InputStream>;

class Command;

class Option {
 public:
  virtual ~Option() = default;
  virtual void Apply(Command& command) = 0;
};
using OptionPtr = std::shared_ptr<Option>;

// Puts a filter in front of whatever output stream is in place (possibly none).
class Replacer {
 public:
  virtual ~Replacer() = default;
  virtual OutputStreamPtr Wrap(OutputStreamPtr current) const = 0;
};
using ReplacerPtr = std::shared_ptr<const Replacer>;

class OptionStdout final : public Option {
 public:
  explicit OptionStdout(OutputStreamPtr writer) : writer(std::move(writer)) {}
  void Apply(Command& command) override;
  OutputStreamPtr writer;
};

class OptionStderr final : public Option {
 public:
  explicit OptionStderr(OutputStreamPtr writer) : writer(std::move(writer)) {}
  void Apply(Command& command) override;
  OutputStreamPtr writer;
};

class OptionStdin final : public Option {
 public:
  explicit OptionStdin(InputStreamPtr reader) : reader(std::move(reader)) {}
  void Apply(Command& command) override;
  InputStreamPtr reader;
};

class OptionStdoutReplacer final : public Option {
 public:
  explicit OptionStdoutReplacer(ReplacerPtr replacer) : replacer(std::move(replacer)) {}
  void Apply(Command& command) override;
  ReplacerPtr replacer;
};

class OptionStderrReplacer final : public Option {
 public:
  explicit OptionStderrReplacer(ReplacerPtr replacer) : replacer(std::move(replacer)) {}
  void Apply(Command& command) override;
  ReplacerPtr replacer;
};

class OptionAddFlag final : public Option {
 public:
  explicit OptionAddFlag(std::vector<std::string> flags) : Flags(std::move(flags)) {}
  void Apply(Command& command) override;
  std::vector<std::string> Flags;
};

// NAME=value entries over the command's environment.
class OptionAddEnv final : public Option {
 public:
  explicit OptionAddEnv(std::vector<std::string> entries) : Entries(std::move(entries)) {}
  void Apply(Command& command) override;
  std::vector<std::string> Entries;
};

// Captures the child's standard output and standard error in two buffers. Each Apply
// starts two fresh buffers; read them once Run has returned.
class RecordStream final : public Option {
 public:
  void Apply(Command& command) override;
  const std::string& Stdout() const;
  const std::string& Stderr() const;
  // What the child wrote to its standard output, moved out of the record.
  std::string TakeStdout();

 private:
  std::shared_ptr<platform::BufferStream> stdout_;
  std::shared_ptr<platform::BufferStream> stderr_;
};

}  // namespace qel::process
