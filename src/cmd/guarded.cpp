// The guarded git commands: clone, commit, push and pull, each a thin handler over its flow.
#include <fmt/format.h>

#include "cli/help.hpp"
#include "cmd/flow_cmd.hpp"
#include "flows/commit.hpp"
#include "flows/pull.hpp"
#include "flows/push.hpp"
#include "runtime/runtime.hpp"

namespace qel::cmd {
namespace {

// A lone -h or --help asks about the command, not for a commit (or push...) to be checked.
bool onlyAsksForHelp(const std::vector<std::string>& own) {
  // The size matters: in commit -m -h the -h is a message, and that command line must go through
  // the flow.
  return own.size() == 1 && (own.front() == "-h" || own.front() == "--help");
}

// git's shell completion asks a command for its options this way; only git can answer.
bool asksForCompletionWords(const std::vector<std::string>& own) {
  return own.size() == 1 && (own.front() == "--git-completion-helper" || own.front() == "--git-completion-helper-all");
}

// These texts end without a full stop because newFlowCmd's format puts one after them.
constexpr const char* kCommitChecks =
    "When the repository's origin is on a configured Corvan server, the server's policy is\n"
    "checked first: git's identity against the account, the commit line limit and the enabled\n"
    "plugins' pre-commit hooks";

constexpr const char* kPushChecks =
    "When the repository's origin is on a configured Corvan server, the server's policy is\n"
    "checked first: the push line limit, the enabled plugins' pre-push hooks, the allowed\n"
    "pushers and, with the review flow on, the review ref the push goes to";

constexpr const char* kPullChecks =
    "When the repository's origin is on a configured Corvan server, the pull runs with that\n"
    "server's saved credentials and merges (--no-rebase unless you choose otherwise)";

constexpr const char* kCloneChecks =
    "When the URL is on a configured Corvan server, the clone runs with that server's saved\n"
    "credentials, so no password is asked for";

}  // namespace

// Builds the node in two parts: the help texts, made now from guarded, and a handler that later
// splits the arguments, answers help and completion requests, and otherwise runs the flow.
std::unique_ptr<cli::CommandNode> newFlowCmd(Input& input, GuardedCommand guarded) {
  const std::string name = guarded.name;
  auto cmd = std::make_unique<cli::CommandNode>(fmt::format("{0} [git {0} arguments]", name), guarded.shortText);
  cmd->Long = fmt::format(
      "{1}\n\n{2}.\nOtherwise this is plain git {0}.\n"
      "Every argument, options included, reaches git {0} unchanged: git {0} -h lists them.",
      name, guarded.shortText, guarded.checkedBefore);
  // The options stay in ctx.args as typed, -h among them, which is why the handler has to
  // recognise a help request itself.
  cmd->Unparsed = true;
  // guarded is moved into the handler, so the texts above have to be built first. input is held by
  // reference and must outlive the command; its runner is read only when the command runs, after
  // the pre-run step has set it.
  cmd->Run = [&input, guarded = std::move(guarded)](cli::Context& ctx) -> base::Status {
    // ctx.leading counts the arguments typed before the command's word. For git -C dir commit -m x
    // the arguments are -C, dir, -m, x and leading is 2, so leading gets -C dir and own gets -m x.
    std::vector<std::string> leading(ctx.args.begin(), ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading));
    std::vector<std::string> own(ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading), ctx.args.end());
    if (onlyAsksForHelp(own) || asksForCompletionWords(own)) {
      // The tool describes its own command; under the git name git's own help answers,
      // as it would without the tool. Nothing is checked either way.
      if (runtime::current().Command->Kind == runtime::KindQel && !asksForCompletionWords(own)) {
        cli::printHelp(ctx.command, ctx.out());
        return base::ok();
      }
      // Completion words come from git under the qel name too, since the help text above does not
      // list git's options.
      return base::outcome(input.runner->WithLeadingOptions(leading).Run(guarded.name, own));
    }
    // The flow gets a runner that already carries the leading options, so own holds nothing but
    // the sub-command's arguments.
    const git::Runner runner = leading.empty() ? *input.runner : input.runner->WithLeadingOptions(leading);
    base::Status ran = guarded.flow(runner, own, ctx.out());
    // Asked only after a failure, and with the same runner and arguments, so that the remote
    // looked up is the one the failed run used.
    if (!ran && guarded.talksToServer) ran = base::fail(withServerHint(runner, own, ran.error()));
    return base::outcome(ran);
  };
  return cmd;
}

std::unique_ptr<cli::CommandNode> newCommitCmd(Input& input) {
  // The false keeps a failed commit from being followed by a question to the server. doCommit
  // already has the shape of a Flow and gets the output stream for its messages.
  auto cmd = newFlowCmd(input, {"commit", "Record changes to the repository", kCommitChecks, false, flows::doCommit});
  cmd->PostRun = [&input](cli::Context& ctx) { return releasePostCheck(input, ctx); };
  return cmd;
}

std::unique_ptr<cli::CommandNode> newPushCmd(Input& input) {
  // doPush takes no stream, so the lambda drops it to fit the Flow signature.
  auto cmd = newFlowCmd(input, {"push", "Push changes to remote repository", kPushChecks, true,
                                [](const git::Runner& runner, const std::vector<std::string>& args,
                                   platform::OutputStream&) { return flows::doPush(runner, args); }});
  cmd->PostRun = [&input](cli::Context& ctx) { return releasePostCheck(input, ctx); };
  return cmd;
}

std::unique_ptr<cli::CommandNode> newPullCmd(Input& input) {
  // Pull gets the server hint like push, but has no release check after it.
  return newFlowCmd(input, {"pull", "Fetch changes to the repository: pull them into the current branch", kPullChecks,
                            true, [](const git::Runner& runner, const std::vector<std::string>& args,
                                     platform::OutputStream&) { return flows::doPull(runner, args); }});
}

std::unique_ptr<cli::CommandNode> newCloneCmd(Input& input) {
  // withServerHint reads the arguments of a push or pull, so a failed clone is returned without
  // asking the server.
  return newFlowCmd(input, {"clone", "Fetch changes to the repository: clone it into a new folder", kCloneChecks,
                            false, [](const git::Runner& runner, const std::vector<std::string>& args,
                                      platform::OutputStream&) { return flows::doClone(runner, args); }});
}

}  // namespace qel::cmd
