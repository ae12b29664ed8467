// Child processes on Windows: what the child's own argument parsing and environment
// receive, streams, exit statuses, and finding a program named without its extension.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/scratch_dir.hpp"

namespace qel::platform {
namespace {

// Each test here starts the recording child, which stands beside the test executable, through
// runProcess and compares what came back with what the ProcessDescription asked for. Arguments and
// environment return by way of a file: childEnv tells the child where to write it, and readRecord
// takes it apart once runProcess has returned. Exit statuses and streams come back through the
// result and the stream objects instead. Each test that starts a child gives it a record path in
// that test's own scratch folder.
std::string childPath() { return joinPath(dirName(*executablePath()), QEL_RECORD_CHILD); }

struct Record {
  std::vector<std::string> args;
  std::vector<std::string> env;
};

// Splits the record at its zero bytes: "a\0--env--\0X=1\0" gives args {a} and env {X=1}. A file
// that cannot be read fails the test and gives an empty record.
Record readRecord(const std::string& file) {
  auto text = readFile(file);
  EXPECT_TRUE(text.has_value());
  Record record;
  bool inEnv = false;
  size_t start = 0;
  while (text && start < text->size()) {
    size_t end = text->find('\0', start);
    std::string item = text->substr(start, end - start);
    start = end + 1;
    // Only the first marker switches lists, so an argument spelled "--env--" could not be told
    // from it. An empty argument is an empty item and is kept.
    if (!inEnv && item == "--env--") {
      inEnv = true;
    } else {
      (inEnv ? record.env : record.args).push_back(item);
    }
  }
  return record;
}

// The environment a test child gets: ours, plus where to write its record.
std::vector<std::string> childEnv(const std::string& recordFile, std::vector<std::string> extra = {}) {
  auto env = environment();
  env.push_back("QEL_RECORD_FILE=" + recordFile);
  // The extras go last because the last entry of a name wins, so a test can override what it
  // inherits.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

TEST(WindowsProcess, ChildParsesExactlyTheArgumentsGiven) {
  testsupport::ScratchDir dir;
  const std::vector<std::string> args = {
      "plain",
      "two words",
      "",
      "tab\there",
      "say \"hi\"",
      "\"",
      "back\\slash",
      "trailing\\",
      "trailing two\\\\",
      "before quote\\\"",
      "\\\\server\\share\\",
      "C:\\Program Files\\",
      "-m=message with \"quotes\" and \\\"escapes\\\\\"",
      "\xc3\xbcnic\xc3\xb6" "de \xe2\x82\xac",
      "*?<>|&^%",
  };
  ProcessDescription spec;
  spec.program = childPath();
  spec.args = args;
  spec.env = childEnv(dir.join("record"));
  {
    auto ran = runProcess(spec);
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
  }
  EXPECT_EQ(readRecord(dir.join("record")).args, args);
}

TEST(WindowsProcess, EnvironmentNamesIgnoreCaseAndTheLastEntryWins) {
  testsupport::ScratchDir dir;
  ProcessDescription spec;
  spec.program = childPath();
  spec.env = childEnv(dir.join("record"), {"Qel_Twice=first", "QEL_TWICE=second", "qel_value=\xc3\xa9t\xc3\xa9"});
  {
    auto ran = runProcess(spec);
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
  }
  std::vector<std::string> twice;
  std::vector<std::string> value;
  // The first filter ignores case, so a surviving "Qel_Twice=first" would show up too; the second
  // is exact, so the name's spelling must survive as well.
  for (const auto& entry : readRecord(dir.join("record")).env) {
    if (envNamesEqual(entry.substr(0, entry.find('=')), "qel_twice")) twice.push_back(entry);
    if (entry.rfind("qel_value=", 0) == 0) value.push_back(entry);
  }
  EXPECT_EQ(twice, std::vector<std::string>{"QEL_TWICE=second"});
  EXPECT_EQ(value, std::vector<std::string>{"qel_value=\xc3\xa9t\xc3\xa9"});

  setEnv("Qel_Mixed_Case", "yes");
  EXPECT_EQ(getEnv("QEL_MIXED_CASE").value_or(""), "yes");
  unsetEnv("qel_mixed_case");
  EXPECT_FALSE(getEnv("Qel_Mixed_Case").has_value());
}

TEST(WindowsProcess, ExitStatusesComeBackWhole) {
  testsupport::ScratchDir dir;
  // 1000 does not fit in a byte: a status cut to eight bits would come back as 232.
  for (int status : {0, 1, 3, 255, 1000}) {
    ProcessDescription spec;
    spec.program = childPath();
    spec.env = childEnv(dir.join("record"), {"QEL_RECORD_EXIT=" + std::to_string(status)});
    auto done = runProcess(spec);
    if (status == 0) {
      EXPECT_TRUE(done.has_value());
    } else {
      ASSERT_FALSE(done.has_value()) << status;
      EXPECT_EQ(done.error().exitCode(), status);
      EXPECT_EQ(done.error().message(), "exit status " + std::to_string(status));
    }
  }
}

TEST(WindowsProcess, FeedsInputAndDrainsBothStreamsWithoutDeadlock) {
  testsupport::ScratchDir dir;
  std::string input;
  // About 1.3 MB of input. The child writes its 3,000,000 error bytes before it reads any of this,
  // so a parent that fed all the input before draining errors would block on a full pipe while the
  // child blocked on another.
  for (int i = 0; i < 200000; ++i) input += std::to_string(i) + "\n";
  for (bool shared : {false, true}) {
    ProcessDescription spec;
    spec.program = childPath();
    spec.env = childEnv(dir.join("record"), {"QEL_RECORD_ECHO=3000000"});
    spec.in = std::make_shared<StringInput>(input);
    auto out = std::make_shared<BufferStream>();
    auto err = std::make_shared<BufferStream>();
    spec.out = out;
    spec.err = shared ? std::shared_ptr<OutputStream>(out) : err;
    {
    auto ran = runProcess(spec);
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
  }
    std::string errors(3000000, 'e');
    if (shared) {
      // One pipe: the error text was written before any of the echo.
      EXPECT_TRUE(out->data() == errors + input);
    } else {
      EXPECT_TRUE(out->data() == input);
      EXPECT_TRUE(err->data() == errors);
    }
  }
}

TEST(WindowsProcess, ProgramNamedWithoutExtensionIsFoundOnThePath) {
  testsupport::ScratchDir dir;
  std::string bin = dirName(childPath());
  std::string name = baseName(childPath());
  name = name.substr(0, name.size() - 4);  // without ".exe"
  auto savedPath = getEnv(kPathVariable);
  // The lookup has to get past a relative entry before it reaches the child's folder.
  setEnv(kPathVariable, "relative;" + bin);
  auto found = lookPath(name);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(sameFile(*found, childPath()));

  ProcessDescription spec;
  spec.program = name;
  spec.env = childEnv(dir.join("record"));
  EXPECT_TRUE(runProcess(spec).has_value());
  // The record shows that the child itself ran, not just that some program ended with 0.
  EXPECT_TRUE(exists(dir.join("record")));

  spec.program = "qel-no-such-program";
  auto missing = runProcess(spec);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "exec: \"qel-no-such-program\": executable file not found in %PATH%");
  if (savedPath) setEnv(kPathVariable, *savedPath);
}

TEST(WindowsProcess, NamesAndFactsOfThisSystem) {
  EXPECT_EQ(exeName("git"), "git.exe");
  auto self = executablePath();
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(isExecutable(*self));
  // The fallbacks differ, so the check fails when both values are missing.
  EXPECT_EQ(homeDir().value_or(""), getEnv("USERPROFILE").value_or("-"));
  testsupport::ScratchDir dir;
  auto written = writeFile(dir.join("notes.txt"), "x");
  // The file must exist for the next check to mean anything, since a missing file is no executable
  // either.
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_FALSE(isExecutable(dir.join("notes.txt")));
}

}  // namespace
}  // namespace qel::platform
