// clone, push, commit and pull. Until their guarded flows exist they run plain git with
// the user's arguments, exactly as git would.
#include "cmd/cmd.hpp"

namespace qel::cmd {
namespace {

std::unique_ptr<cli::Command> plainGitCommand(Input& input, const char* name, const char* shortText) {
  auto cmd = std::make_unique<cli::Command>(name, shortText);
  cmd->Unparsed = true;
  std::string sub = name;
  cmd->Run = [&input, sub](cli::Context& ctx) -> base::Status {
    exitWrap(input.runner->Run(sub, ctx.args));
    return base::ok();
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newCloneCmd(Input& input) {
  return plainGitCommand(input, "clone", "Fetch changes to the repository");
}

std::unique_ptr<cli::Command> newPushCmd(Input& input) {
  auto cmd = plainGitCommand(input, "push", "Push changes to remote repository");
  cmd->PostRun = [&input](cli::Context& ctx) { return releasePostCheck(input, ctx); };
  return cmd;
}

std::unique_ptr<cli::Command> newCommitCmd(Input& input) {
  auto cmd = plainGitCommand(input, "commit", "Record changes to the repository");
  cmd->PostRun = [&input](cli::Context& ctx) { return releasePostCheck(input, ctx); };
  return cmd;
}

std::unique_ptr<cli::Command> newPullCmd(Input& input) {
  return plainGitCommand(input, "pull", "Fetch changes to the repository");
}

}  // namespace qel::cmd
