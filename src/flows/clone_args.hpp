// Reading a raw `clone` command line as git clone reads it: which arguments are the
// repository and the directory, with every option and its value skipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qel::flows {

struct CloneOperands {
  std::optional<std::string> repository;  // the first operand
  std::optional<std::string> directory;   // the second, when given
};

// Never fails: a command line git would refuse still yields what it names, and git reports
// the fault itself.
CloneOperands parseCloneArgs(const std::vector<std::string>& args);

}  // namespace qel::flows
