// The thin handler every guarded git command shares: hand the raw arguments to the flow,
// and give its failure up as the command's outcome (a child's status, or a fatal line).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cli/help.hpp"
#include "cmd/cmd.hpp"
#include "plugin/plugin.hpp"
#include "runtime/runtime.hpp"

namespace qel::cmd {

// A lone -h or --help asks about the command, not for a commit (or push...) to be checked.
inline bool onlyAsksForHelp(const std::vector<std::string>& own) {
  return own.size() == 1 && (own.front() == "-h" || own.front() == "--help");
}

// git's shell completion asks a command for its options this way; only git can answer.
inline bool asksForCompletionWords(const std::vector<std::string>& own) {
  return own.size() == 1 && (own.front() == "--git-completion-helper" || own.front() == "--git-completion-helper-all");
}

// -q or --quiet among the user's own arguments (before any "--"): the command is asked to
// say only what matters, and the refreshes of plugins before its hooks say nothing.
inline bool asksForQuiet(const std::vector<std::string>& own) {
  for (const auto& arg : own) {
    if (arg == "--") return false;
    if (arg == "-q" || arg == "--quiet") return true;
  }
  return false;
}

// What the server's policy decides for each guarded command, for its help text.
inline std::string checkedBefore(std::string_view name) {
  if (name == "clone") {
    return "When the URL is on a configured Corvan server, the clone runs with that server's saved\n"
           "credentials, so no password is asked for";
  }
  if (name == "pull") {
    return "When the repository's origin is on a configured Corvan server, the pull runs with that\n"
           "server's saved credentials and merges (--no-rebase unless you choose otherwise)";
  }
  if (name == "push") {
    return "When the repository's origin is on a configured Corvan server, the server's policy is\n"
           "checked first: the push line limit, the enabled plugins' pre-push hooks, the allowed\n"
           "pushers and, with the review flow on, the review ref the push goes to";
  }
  return "When the repository's origin is on a configured Corvan server, the server's policy is\n"
         "checked first: git's identity against the account, the commit line limit and the enabled\n"
         "plugins' pre-commit hooks";
}

// A flow gets the runner, the arguments as typed and the stream for messages to the user.
using Flow = std::function<base::Status(const git::Runner&, const std::vector<std::string>&, platform::OutputStream&)>;

// An unparsed command running the flow; a failure is the command's outcome (a child's
// status, or a fatal line), so a post-run step runs only after success. Options typed before the
// command's word (git -C dir commit, git -c a=b push) stay before the sub-command in every
// git run of the flow, where git reads them, instead of becoming the sub-command's own
// options (commit's -c would take a=b as a commit to reuse the message of).
inline std::unique_ptr<cli::Command> newFlowCmd(Input& input, const char* name, const char* shortText, Flow flow) {
  auto cmd = std::make_unique<cli::Command>(fmt::format("{0} [git {0} arguments]", name), shortText);
  cmd->Long = fmt::format(
      "{1}\n\n{2}.\nOtherwise this is plain git {0}.\n"
      "Every argument, options included, reaches git {0} unchanged: git {0} -h lists them.",
      name, shortText, checkedBefore(name));
  cmd->Unparsed = true;
  cmd->Run = [&input, flow = std::move(flow)](cli::Context& ctx) -> base::Status {
    std::vector<std::string> leading(ctx.args.begin(), ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading));
    std::vector<std::string> own(ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading), ctx.args.end());
    if (onlyAsksForHelp(own) || asksForCompletionWords(own)) {
      // The tool describes its own command; under the git name git's own help answers,
      // as it would without the tool. Nothing is checked either way.
      if (runtime::current().Command->Kind == runtime::KindQel && !asksForCompletionWords(own)) {
        cli::printHelp(ctx.command, ctx.out());
      } else {
        return base::outcome(input.runner->WithLeadingOptions(leading).Run(ctx.command.name(), own));
      }
      return base::ok();
    }
    plugin::SetQuietRefresh(asksForQuiet(own));
    const git::Runner runner = leading.empty() ? *input.runner : input.runner->WithLeadingOptions(leading);
    base::Status ran = flow(runner, own, ctx.out());
    // A network run of git's that ended in failure may owe it to the saved credentials.
    const bool talksToServer = ctx.command.name() == "push" || ctx.command.name() == "pull";
    if (!ran && talksToServer) ran = base::fail(withServerHint(runner, own, ran.error()));
    return base::outcome(ran);
  };
  return cmd;
}

}  // namespace qel::cmd
