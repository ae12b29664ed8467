/*
 * Runs real child processes through runProcess and compares captured bytes, exit errors, start
 * failures, open descriptors and deadline behaviour with exact expectations. Nearly every test
 * builds a description, often with shell, attaches its streams before the run and reads the
 * buffers only after runProcess has returned. BufferStream collects output in memory, while
 * FdStream offers a descriptor through nativeHandle. The scripts rely on a POSIX shell with seq,
 * head and readlink, and some of them on /proc. The last test calls dedupeEnvironment directly,
 * without starting a child.
 */
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/scratch_dir.hpp"

namespace qel::platform {
namespace {

// The bytes `seq 1 n` prints.
std::string seqText(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\n";
  return text;
}

ProcessDescription shell(std::string script) {
  ProcessDescription spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", std::move(script)};
  return spec;
}

// An output stream backed by a descriptor, as the tool's own streams are.
class FdStream final : public OutputStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  // A short write fails as well, because the full size is compared. ASSERT_EQ returns from the
  // enclosing function on failure, so it can stand here only while write returns void.
  void write(std::string_view data) override { ASSERT_EQ(::write(fd_, data.data(), data.size()), ssize_t(data.size())); }
  intptr_t nativeHandle() const override { return fd_; }

 private:
  int fd_;
};

// `seq 1 300000` prints 1,988,895 bytes, far more than a pipe normally holds, so the child blocks
// in its first seq until somebody reads. A parent that read one stream to its end before touching
// the other would hang in one of the two orders.
TEST(RunProcess, DrainsMegabytesOnBothStreamsWithoutDeadlock) {
  // Each order fills one pipe while the other is still unread.
  for (const char* script : {"seq 1 300000 >&2; seq 1 300000", "seq 1 300000; seq 1 300000 >&2"}) {
    auto spec = shell(script);
    auto out = std::make_shared<BufferStream>();
    auto err = std::make_shared<BufferStream>();
    spec.out = out;
    spec.err = err;
    ASSERT_TRUE(runProcess(spec).has_value()) << script;
    EXPECT_TRUE(out->data() == seqText(300000)) << script;
    EXPECT_TRUE(err->data() == seqText(300000)) << script;
  }
}

// cat writes back while it reads, so about 3.4 MB of input can go in only if the output is drained
// at the same time. Writing all input first would leave parent and child each waiting on a full
// pipe.
TEST(RunProcess, FeedsInputWhileDrainingOutput) {
  std::string input = seqText(500000);
  auto spec = shell("cat; echo done >&2");
  spec.in = std::make_shared<StringInput>(input);
  auto out = std::make_shared<BufferStream>();
  auto err = std::make_shared<BufferStream>();
  spec.out = out;
  spec.err = err;
  ASSERT_TRUE(runProcess(spec).has_value());
  EXPECT_TRUE(out->data() == input);
  EXPECT_EQ(err->data(), "done\n");
}

TEST(RunProcess, ChildThatStopsReadingDoesNotEndTheTool) {
  auto spec = shell("head -c 5");
  // head exits after five bytes, so most of these 8 MiB meet a pipe without a reader. That raises
  // SIGPIPE, which by default kills the writing process; here the run must even count as a
  // success.
  spec.in = std::make_shared<StringInput>(std::string(8 << 20, 'x'));
  auto out = std::make_shared<BufferStream>();
  spec.out = out;
  ASSERT_TRUE(runProcess(spec).has_value());
  EXPECT_EQ(out->data(), "xxxxx");
  struct sigaction now {};
  ::sigaction(SIGPIPE, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN) << "SIGPIPE disposition must be restored";
}

TEST(RunProcess, AbsentStreamsMeanEmptyInputAndDiscardedOutput) {
  // `$$` still names the outer shell inside `$(...)`. With /proc/self, readlink would look at its
  // own descriptor 1, which is the substitution's pipe and not the stream under test.
  auto spec = shell(
      "for n in 0 1 2; do test \"$(readlink /proc/$$/fd/$n)\" = /dev/null || exit 1; done; cat; echo hidden");
  EXPECT_TRUE(runProcess(spec).has_value());
}

TEST(RunProcess, ReportsExitsAndStartFailures) {
  struct Case {
    ProcessDescription spec;
    std::string message;
    // Stays empty when the program never ran, which sets a start failure apart from every real
    // exit status.
    std::optional<int> code;
    bool startFailure;
  };
  ProcessDescription empty;
  ProcessDescription missing;
  missing.program = "qel-no-such-program";
  ProcessDescription missingPath;
  missingPath.program = "/nonexistent/qel-program";
  ProcessDescription badDir = shell("true");
  badDir.workdir = "/nonexistent-folder";
  // A death by signal reports 128 plus the signal number: SIGKILL is 9, so the third row expects
  // 137 along with its own message.
  std::vector<Case> cases = {
      {shell("exit 3"), "exit status 3", 3, false},
      {shell("exit 255"), "exit status 255", 255, false},
      {shell("kill -KILL $$"), "signal: killed", 128 + SIGKILL, false},
      {empty, "exec: no command", std::nullopt, true},
      {missing, "exec: \"qel-no-such-program\": executable file not found in $PATH", std::nullopt, true},
      {missingPath, "fork/exec /nonexistent/qel-program: no such file or directory", std::nullopt, true},
      {badDir, "chdir /nonexistent-folder: no such file or directory", std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto result = runProcess(c.spec);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(result.error().exitCode(), c.code) << c.message;
    EXPECT_EQ(result.error().isStartFailure(), c.startFailure) << c.message;
  }
  EXPECT_TRUE(runProcess(shell("exit 0")).has_value());
}

TEST(RunProcess, LooksNamesUpOnTheToolsSearchPath) {
  auto spec = shell("");
  // A bare name without a slash has to be searched for in PATH, unlike the absolute path that
  // shell fills in.
  spec.program = "sh";
  spec.args = {"-c", "echo found"};
  auto out = std::make_shared<BufferStream>();
  spec.out = out;
  ASSERT_TRUE(runProcess(spec).has_value());
  EXPECT_EQ(out->data(), "found\n");
}

TEST(RunProcess, GivenEnvironmentIsCompleteAndLastEntryWins) {
  ProcessDescription spec;
  spec.program = "/usr/bin/env";
  // The exact output shows that nothing of the parent's environment is added. The first A is
  // dropped and the surviving one keeps its later place, so B comes first.
  spec.env = std::vector<std::string>{"A=1", "B=2", "A=3"};
  auto out = std::make_shared<BufferStream>();
  spec.out = out;
  ASSERT_TRUE(runProcess(spec).has_value());
  EXPECT_EQ(out->data(), "B=2\nA=3\n");
}

TEST(RunProcess, StartsInTheWorkingFolder) {
  testsupport::ScratchDir dir;
  auto spec = shell("pwd");
  spec.workdir = dir.path();
  auto out = std::make_shared<BufferStream>();
  spec.out = out;
  ASSERT_TRUE(runProcess(spec).has_value());
  std::string printed = out->data();
  ASSERT_FALSE(printed.empty());
  // Drops the newline that pwd prints. The paths are then compared as files, since pwd may spell
  // the same folder differently, for instance with symlinks resolved.
  printed.pop_back();
  EXPECT_TRUE(sameFile(printed, dir.path())) << printed;
}

TEST(RunProcess, InheritsDescriptorStreamsDirectly) {
  testsupport::ScratchDir dir;
  std::string path = dir.join("both");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto file = std::make_shared<FdStream>(fd);
  // Both streams on one descriptor: connecting one must not disturb the other.
  auto spec = shell("echo out; echo err >&2");
  spec.out = file;
  spec.err = file;
  ASSERT_TRUE(runProcess(spec).has_value());
  ::close(fd);
  EXPECT_EQ(*readFile(path), "out\nerr\n");
}

TEST(RunProcess, ChildrenInheritTheCallersDescriptorsButNotOurOwn) {
  testsupport::ScratchDir dir;
  // One handed down by the caller (no O_CLOEXEC, as a shell's 3>file), one of our own.
  int inherited = ::open(dir.path().c_str(), O_RDONLY);
  int own = ::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC);
  // Numbers 0 to 2 are the child's own streams, so a descriptor down there would exist in the
  // child whether or not it was inherited.
  ASSERT_GE(inherited, 3);
  ASSERT_GE(own, 3);
  auto spec = shell("test -e /proc/$$/fd/" + std::to_string(inherited) + " && ! test -e /proc/$$/fd/" +
                    std::to_string(own));
  auto result = runProcess(spec);
  ::close(inherited);
  ::close(own);
  // The streamed message is evaluated only when the expectation fails, so error() is not called on
  // a successful result.
  EXPECT_TRUE(result.has_value()) << result.error().message();
}

TEST(RunProcess, ADeadlineStopsTheChildAndWhatItStartedAndOnlyThen) {
  struct Case {
    std::string name;
    std::string script;
    bool capture;      // drain the output, as a refresh does
    bool stopped;      // the deadline, rather than the child, ends the run
    std::string said;  // the output that arrived before the end
  };
  // Each script ends in an error, the last one through `exit 3`, so the kind of error and not mere
  // failure tells a passed deadline from a normal exit.
  const Case cases[] = {
      // The helper keeps the pipe open: only killing the whole group ends the wait.
      {"helper holds the pipe", "echo started; sleep 30 & wait", true, true, "started\n"},
      {"no streams to drain", "sleep 30", false, true, ""},
      {"ends in time", "echo done; exit 3", true, false, "done\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessDescription spec = shell(c.script);
    auto out = std::make_shared<BufferStream>();
    if (c.capture) spec.out = spec.err = out;
    // 300 ms is far below the 30 s sleeps, and 20 s is far above what the quick script needs, so a
    // slow machine does not change which side ends the run.
    spec.deadline = std::chrono::milliseconds(c.stopped ? 300 : 20000);
    Status ran = runProcess(spec);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().is(ErrDeadlinePassed), c.stopped) << ran.error().message();
    if (!c.stopped) {
      EXPECT_EQ(ran.error().exitCode(), 3);
    }
    EXPECT_EQ(out->data(), c.said);
  }
}

TEST(DedupeEnvironment, LastEntryOfANameWinsAndOrderIsKept) {
  struct Case {
    std::vector<std::string> in, want;
  };
  // The name ends at the first `=`, so `C=x=y` belongs to C. An empty value is still an entry:
  // `A=` replaces `A=1` and does not remove the variable.
  std::vector<Case> cases = {
      {{}, {}},
      {{"A=1", "B=2"}, {"A=1", "B=2"}},
      {{"A=1", "B=2", "A=3"}, {"B=2", "A=3"}},
      {{"A=1", "A=", "C=x=y"}, {"A=", "C=x=y"}},
      {{"PATH=/a", "HOME=/h", "PATH=/b", "HOME=/i"}, {"PATH=/b", "HOME=/i"}},
      {{"a=1", "A=2"}, {"a=1", "A=2"}},  // names differ in case: both kept here
  };
  for (const auto& c : cases) EXPECT_EQ(dedupeEnvironment(c.in), c.want);
}

}  // namespace
}  // namespace qel::platform
