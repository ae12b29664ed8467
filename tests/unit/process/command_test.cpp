#include <gtest/gtest.h>

#include "process/command.hpp"
#include "log/log.hpp"
#include "support/scratch_dir.hpp"

namespace qel::process {
namespace {

Command shell(const std::string& script) {
  Command command;
  command.WithCommand("/bin/sh").WithFlag("-c").WithArg(script);
  return command;
}

// Gathers what a replacer's filter saw, and marks every write.
class TaggingStream final : public platform::OutputStream {
 public:
  explicit TaggingStream(OutputStreamPtr next) : next_(std::move(next)) {}
  void write(std::string_view data) override {
    if (next_) next_->write("[" + std::string(data) + "]");
  }

 private:
  OutputStreamPtr next_;
};

class Tagger final : public Replacer {
 public:
  OutputStreamPtr Wrap(OutputStreamPtr current) const override {
    seen.push_back(current);
    return std::make_shared<TaggingStream>(std::move(current));
  }
  mutable std::vector<OutputStreamPtr> seen;
};

// Routes the logger into a buffer at debug level while it lives.
class DebugLog {
 public:
  DebugLog() : buffer_(std::make_shared<platform::BufferStream>()), level_(log::logger().level()) {
    log::logger().setOutput(buffer_, false);
    log::logger().setLevel(log::Level::Debug);
  }
  ~DebugLog() {
    log::logger().setOutput(platform::standardError(), false);
    log::logger().setLevel(level_);
  }
  const std::string& text() const { return buffer_->data(); }

 private:
  std::shared_ptr<platform::BufferStream> buffer_;
  log::Level level_;
};

TEST(Command, ArgumentsAreFlagsThenSubNamesThenArgs) {
  Command git;
  git.WithCommand("git").WithFlag("-c", "credential.helper=qel").WithSubName("push").WithArg("origin", "main");
  EXPECT_EQ(git.arguments(), (std::vector<std::string>{"-c", "credential.helper=qel", "push", "origin", "main"}));
  Command status;
  status.WithSubName("status");
  EXPECT_EQ(status.arguments(), std::vector<std::string>{"status"});
  status.WithArg(std::vector<std::string>{"--short", "-b"}).WithOpt(std::make_shared<OptionAddFlag>(
      std::vector<std::string>{"-C", "/repo"}));
  EXPECT_EQ(status.arguments(), (std::vector<std::string>{"-C", "/repo", "status", "--short", "-b"}));
}

TEST(Command, CloneHasListsOfItsOwn) {
  Command source;
  source.WithCommand("git").WithFlag("-c", "a=b").WithSubName("log").WithArg("one").WithEnv("A=1");
  Command copy = source.Clone();
  copy.WithArg("two").WithFlag("-p").WithSubName("x").WithEnv("B=2").WithDir("/tmp").WithCommand("other");
  source.WithArg("three");
  EXPECT_EQ(source.args(), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(copy.args(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(source.flags(), (std::vector<std::string>{"-c", "a=b"}));
  EXPECT_EQ(source.subNames(), std::vector<std::string>{"log"});
  EXPECT_EQ(source.envs(), std::vector<std::string>{"A=1"});
  EXPECT_EQ(source.workdir(), "");
  EXPECT_EQ(source.command(), "git");
}

TEST(Command, WithEnvOnAnInheritingCommandMakesAWholeEnvironment) {
  Command inherit;
  EXPECT_FALSE(inherit.envs().has_value());
  inherit.WithEnv("ONLY=1");
  EXPECT_EQ(inherit.envs(), std::vector<std::string>{"ONLY=1"});

  // Appending to a copied environment overrides the inherited value: the last entry wins.
  platform::setEnv("QEL_TEST_VALUE", "inherited");
  auto out = std::make_shared<platform::BufferStream>();
  Command command = NewStandardCommand({nullptr, out, nullptr});
  platform::unsetEnv("QEL_TEST_VALUE");
  command.WithCommand("/bin/sh").WithArg("-c", "printf '%s %s' \"$QEL_TEST_VALUE\" \"$PATH\"").WithEnv(
      "QEL_TEST_VALUE=first", "QEL_TEST_VALUE=last");
  ASSERT_TRUE(command.Run().has_value());
  EXPECT_EQ(out->data(), "last " + platform::getEnv("PATH").value_or(""));
}

TEST(Command, RecordCommandKeepsBothStreamsApart) {
  auto [command, record] = NewRecordCommand();
  command.WithCommand("/bin/sh").WithArg("-c", "seq 1 200000; seq 1 100 >&2; printf tail");
  ASSERT_TRUE(command.Run().has_value());
  std::string want;
  for (int i = 1; i <= 200000; ++i) want += std::to_string(i) + "\n";
  EXPECT_TRUE(record->Stdout() == want + "tail");
  EXPECT_EQ(record->Stderr().substr(0, 6), "1\n2\n3\n");
  EXPECT_EQ(record->Stderr().size(), 292u);
  EXPECT_FALSE(command.envs().has_value());
}

TEST(Command, RecordStreamStartsFreshBuffersOnEachApply) {
  Command first = shell("echo first");
  auto record = WithRecord(first);
  ASSERT_TRUE(first.Run().has_value());
  EXPECT_EQ(record->Stdout(), "first\n");
  Command second = shell("echo second");
  second.WithOpt(record);
  EXPECT_EQ(record->Stdout(), "");
  ASSERT_TRUE(second.Run().has_value());
  EXPECT_EQ(record->Stdout(), "second\n");
  ASSERT_TRUE(first.Run().has_value());  // the first command still writes to its own buffer
  EXPECT_EQ(record->Stdout(), "second\n");
}

TEST(Command, ReplacerWrapsTheCurrentStreamUntilAStreamReplacesIt) {
  auto tagger = std::make_shared<Tagger>();
  Command bare = shell("printf out; printf err >&2");
  bare.WithOpt(std::make_shared<OptionStdoutReplacer>(tagger));
  ASSERT_EQ(tagger->seen.size(), 1u);
  EXPECT_EQ(tagger->seen[0], nullptr);
  EXPECT_NE(bare.stdoutStream(), nullptr);

  auto err = std::make_shared<platform::BufferStream>();
  Command wrapped = shell("printf out; printf err >&2");
  auto record = WithRecord(wrapped);
  wrapped.WithOpt(std::make_shared<OptionStderr>(err), std::make_shared<OptionStderrReplacer>(tagger));
  ASSERT_TRUE(wrapped.Run().has_value());
  EXPECT_EQ(record->Stdout(), "out");
  EXPECT_EQ(err->data(), "[err]");

  auto plain = std::make_shared<platform::BufferStream>();
  wrapped.WithOpt(std::make_shared<OptionStderr>(plain));
  ASSERT_TRUE(wrapped.Run().has_value());
  EXPECT_EQ(plain->data(), "err");
  EXPECT_EQ(err->data(), "[err]");
}

TEST(Command, InjectedStandardStreams) {
  auto out = std::make_shared<platform::BufferStream>();
  auto err = std::make_shared<platform::BufferStream>();
  Command command = NewStandardCommand({std::make_shared<platform::StringInput>("typed\n"), out, err});
  command.WithCommand("/bin/sh").WithArg("-c", "cat; echo oops >&2");
  ASSERT_TRUE(command.Run().has_value());
  EXPECT_EQ(out->data(), "typed\n");
  EXPECT_EQ(err->data(), "oops\n");
}

TEST(Command, RunReportsExitStatusAndStartErrors) {
  auto failed = shell("exit 1").Run();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "exit status 1");
  EXPECT_EQ(failed.error().exitCode(), 1);

  Command empty;
  empty.WithArg("status");
  auto none = empty.Run();
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().isStartFailure());
  EXPECT_EQ(none.error().message(), "exec: no command");

  Command missing;
  missing.WithCommand("qel-no-such-program");
  auto notFound = missing.Run();
  ASSERT_FALSE(notFound.has_value());
  EXPECT_TRUE(notFound.error().isStartFailure());
  EXPECT_EQ(notFound.error().message(), "exec: \"qel-no-such-program\": executable file not found in $PATH");
}

TEST(Command, RunsInTheGivenFolder) {
  testsupport::ScratchDir dir;
  Command command = shell("pwd");
  command.WithDir(dir.path());
  auto record = WithRecord(command);
  ASSERT_TRUE(command.Run().has_value());
  std::string printed = record->Stdout();
  ASSERT_FALSE(printed.empty());
  printed.pop_back();
  EXPECT_TRUE(platform::sameFile(printed, dir.path())) << printed;
}

TEST(Command, RunLogsTheCommandLineAtDebugLevel) {
  DebugLog log;
  Command command;
  command.WithCommand("sh").WithFlag("-c").WithArg("exit 0", "https://user:hunter2@host/repo.git", "a b");
  ASSERT_TRUE(command.Run().has_value());
  std::string program = *platform::lookPath("sh");
  EXPECT_NE(log.text().find("DEBU Running command: " + program +
                            " -c exit 0 https://user:******@host/repo.git a b\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace qel::process
