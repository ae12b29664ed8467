// "version": the tool's build and servers, a rule, then git's own version.
#include "cmd/cmd.hpp"
#include "meta/release.hpp"
#include "meta/version.hpp"
#include "platform/platform.hpp"

namespace qel::cmd {
namespace {

base::Status showVersions(Input& input, const git::Runner& runner, cli::Context& ctx) {
  meta::ShowVersion(input.config->Remotes, ctx.out(), meta::LatestVersionText);
  ctx.out().write("------------------\n");
  return runner.Run("version");
}

}  // namespace

std::unique_ptr<cli::CommandNode> newVersionCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("version", "Print the qel and origin git version info");
  cmd->Run = [&input](cli::Context& ctx) -> base::Status { return showVersions(input, *input.runner, ctx); };
  cmd->PostRun = [&input](cli::Context& ctx) { return releasePostCheck(input, ctx); };
  return cmd;
}

std::unique_ptr<cli::CommandNode> newGitVersionCmd(Input& input) {
  auto cmd = newVersionCmd(input);
  // Standing in for git, the word takes git's options: -h and --build-options are git
  // version's own and get git's answer alone; options before the word (git -C dir version)
  // stay in front of it.
  cmd->Unparsed = true;
  //
  // The block is for people: programs read the version from git's first line (its third
  // word), so where standard output is no terminal the answer is git's alone.
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    const auto split = ctx.args.begin() + static_cast<std::ptrdiff_t>(ctx.leading);
    const git::Runner runner = input.runner->WithLeadingOptions({ctx.args.begin(), split});
    std::vector<std::string> own(split, ctx.args.end());
    if (!own.empty() || !platform::isTerminal(ctx.out().nativeHandle())) {
      process::Command git = runner.base().Clone();
      git.WithSubName("version").WithArg(own);
      return base::outcome(git.Exec());
    }
    return showVersions(input, runner, ctx);
  };
  return cmd;
}

}  // namespace qel::cmd
