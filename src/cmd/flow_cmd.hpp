// The thin handler every guarded git command shares: hand the raw arguments to the flow,
// and give its failure up as the command's outcome (a child's status, or a fatal line).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/cmd.hpp"

namespace qel::cmd {

// A flow gets the runner, the arguments as typed and the stream for messages to the user.
using Flow = std::function<base::Status(const git::Runner&, const std::vector<std::string>&, platform::OutputStream&)>;

// What sets one guarded command apart from the others.
struct GuardedCommand {
  const char* name;
  const char* shortText;
  // What the server's policy decides for the command, for its help text.
  const char* checkedBefore;
  // The command's git talks to the server: a failure may owe it to the saved credentials,
  // and the server is asked why.
  bool talksToServer;
  Flow flow;
};

// An unparsed command running the flow; a failure is the command's outcome (a child's
// status, or a fatal line), so a post-run step runs only after success. Options typed
// before the command's word (git -C dir commit, git -c a=b push) stay before the
// sub-command in every git run of the flow, where git reads them, instead of becoming the
// sub-command's own options (commit's -c would take a=b as a commit to reuse the message of).
std::unique_ptr<cli::CommandNode> newFlowCmd(Input& input, GuardedCommand guarded);

}  // namespace qel::cmd
