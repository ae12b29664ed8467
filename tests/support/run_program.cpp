/*
 * Feeds a child its input from a string, collects both output streams in memory and folds the ways
 * a run can end into one ProcessResult.
 */
#include "support/run_program.hpp"

#include <memory>

#include "platform/platform.hpp"

namespace qel::testing {

std::ostream& operator<<(std::ostream& os, const ProcessResult& result) {
  os << "status " << result.status;
  if (!result.failure.empty()) os << " (" << result.failure << ")";
  return os << "\n--- stdout ---\n" << result.out << "\n--- stderr ---\n" << result.err;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& workdir,
                         const std::string& input) {
  // Shared with the process description, so that the buffers can still be read here after the run.
  auto out = std::make_shared<platform::BufferStream>();
  auto err = std::make_shared<platform::BufferStream>();
  platform::ProcessDescription spec;
  spec.program = program;
  spec.args = args;
  spec.env = env;
  spec.workdir = workdir;
  spec.in = std::make_shared<platform::StringInput>(input);
  spec.out = out;
  spec.err = err;
  base::Status status = platform::runProcess(spec);
  ProcessResult result;
  // A non-zero exit also arrives as a failed status. Exit code 3 gives status 3 and an empty
  // failure; a child that was killed or never started gives -1 and the reason.
  if (!status) {
    result.status = status.error().exitCode().value_or(-1);
    // A child killed by a signal has no exit status of its own, whatever a shell would print.
    if (status.error().kind() != base::Error::Kind::Exit || status.error().killedBy() || result.status == -1) {
      result.status = -1;
      result.failure = status.error().message();
    }
  }
  result.out = out->data();
  result.err = err->data();
  return result;
}

}  // namespace qel::testing
