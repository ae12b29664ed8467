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
// fatal line), so a post-run step runs only after success. Options typed before the
// command's word (git -C dir commit, git -c a=b push) stay before the sub-command in every
// git run of the flow, where git reads them, instead of becoming the sub-command's own
// options (commit's -c would take a=b as a commit to reuse the message of).
inline std::unique_ptr<cli::Command> newFlowCmd(Input& input, const char* name, const char* shortText, Flow flow) {
  auto cmd = std::make_unique<cli::Command>(name, shortText);
  cmd->Unparsed = true;
  cmd->Run = [&input, flow = std::move(flow)](cli::Context& ctx) -> base::Status {
    std::vector<std::string> leading(ctx.args.begin(), ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading));
    std::vector<std::string> own(ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading), ctx.args.end());
    if (leading.empty()) {
      exitWrap(flow(*input.runner, own, ctx.out()));
    } else {
      exitWrap(flow(input.runner->WithLeadingOptions(leading), own, ctx.out()));
    }
    return base::ok();
  };
  return cmd;
}

}  // namespace qel::cmd
