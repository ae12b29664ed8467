// Running a program as a person at a terminal would.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace qel::testing {

// Runs program on a pseudo-terminal of its own (its three streams), with exactly the
// environment env, in workdir, until it ends; out holds everything it wrote there (with
// the terminal's "\r\n" read as "\n").
ProcessResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& workdir);

}  // namespace qel::testing
