// One stream object given as both the child's output and error: the two arrive through one
// pipe, in the order the child wrote them.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.hpp"

namespace qel::platform {
namespace {

// Runs the shell script with one buffer as both output and error.
Status runShared(const std::string& script, std::string& both) {
  ProcessDescription spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", script};
  auto buffer = std::make_shared<BufferStream>();
  spec.out = buffer;
  spec.err = buffer;
  Status status = runProcess(spec);
  both = buffer->data();
  return status;
}

TEST(RunProcessSharedStream, KeepsTheChildsWritingOrderAcrossBothStreams) {
  std::string both;
  ASSERT_TRUE(runShared("for i in 1 2 3 4 5; do echo e$i >&2; echo o$i; done", both).has_value());
  EXPECT_EQ(both, "e1\no1\ne2\no2\ne3\no3\ne4\no4\ne5\no5\n");
}

TEST(RunProcessSharedStream, StatusAndLargeOutputStillComeThrough) {
  std::string both;
  auto status = runShared("seq 1 200000; seq 1 200000 >&2; exit 3", both);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().exitCode(), 3);
  std::string half;
  for (int i = 1; i <= 200000; ++i) half += std::to_string(i) + "\n";
  EXPECT_TRUE(both == half + half);
}

}  // namespace
}  // namespace qel::platform
