// The thin handler every guarded git command shares: hand the raw arguments to the flow,
// and end the process by the exit rule when the flow fails.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/cmd.hpp"

namespace qel::cmd {

// A flow gets the runner, the arguments as typed and the stream for messages to the user.
using Flow = std::function<base::Status(const git::Runner&, const std::vector<std::string>&, platform::OutputStream&)>;

// An unparsed command running the flow; a failure ends the process (a child's status, or a
// fatal line), so a post-run step runs only after success.
inline std::unique_ptr<cli::Command> newFlowCmd(Input& input, const char* name, const char* shortText, Flow flow) {
  auto cmd = std::make_unique<cli::Command>(name, shortText);
  cmd->Unparsed = true;
  cmd->Run = [&input, flow = std::move(flow)](cli::Context& ctx) -> base::Status {
    exitWrap(flow(*input.runner, ctx.args, ctx.out()));
    return base::ok();
  };
  return cmd;
}

}  // namespace qel::cmd
