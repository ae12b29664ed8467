// Runs a program as a child of the test, without a shell, and keeps what it left behind:
// its exit status and both output streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qel::testing {

// What a finished child left behind.
struct ProcessResult {
  int status = 0;       // exit status (on Windows all 32 bits); -1 when the child was killed or never started
  std::string out;      // standard output
  std::string err;      // standard error
  std::string failure;  // why the child has no exit status (start failure, signal)
};

std::ostream& operator<<(std::ostream& os, const ProcessResult& result);

// Runs program (a full path) directly, without a shell. env replaces the whole
// environment; an empty workdir keeps the current folder.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& workdir = {},
                         const std::string& input = {});

}  // namespace qel::testing
