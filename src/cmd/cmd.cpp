// The command tree of each personality and the common pre-run step.
#include "cmd/cmd.hpp"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cli/execute.hpp"
#include "cmd/alias.hpp"
#include "cli/help.hpp"
#include "locate/git_choice.hpp"
#include "locate/path.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"
#include "repository/repository.hpp"
#include "runtime/runtime.hpp"

namespace qel::cmd {
namespace {

bool asksForHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "-h" || arg == "--help") return true;
  }
  return false;
}

// Whether git itself answers to word: one of its commands, one on the search path or an
// alias. Asked only for a word that looks like a slip, so ordinary commands cost nothing.
bool gitKnows(const git::Runner& runner, const std::string& word) {
  auto listing = runner.Output("--list-cmds=main,others,alias,nohelpers");
  // Without git's answer the word is taken for git's: no advice is better than wrong advice.
  if (!listing) return true;
  size_t start = 0;
  const std::string& text = listing.text;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, word) == 0) return true;
    start = end + 1;
  }
  return false;
}

// For a word that is neither a command of the tool nor of git but close to one of the
// tool's own: the lines naming it, in git's manner. git names its own next.
std::optional<std::string> ownCommandAdvice(const cli::CommandNode& root, const git::Runner& runner,
                                            const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty() || args.front()[0] == '-') return std::nullopt;
  const std::string& word = args.front();
  std::vector<std::string> similar = cli::similarCommands(root, word);
  if (similar.empty() || gitKnows(runner, word)) return std::nullopt;
  std::string advice = fmt::format("qel: '{}' is not a qel command. The most similar qel command{}\n",
                                   word, similar.size() == 1 ? " is" : "s are");
  for (const auto& name : similar) advice += "\t" + name + "\n";
  return advice;
}

// A command line whose alias git expands to one of the guarded commands runs that
// command as if it had been typed; false for every other line, which goes to git.
base::Result<bool> runGuardedAlias(Input& input, cli::Context& ctx) {
  std::optional<GuardedExpansion> expansion = expandGuardedAlias(*input.runner, ctx.args);
  if (!expansion) return false;
  for (const std::string& note : expansion->notes) ctx.err().write(note + "\n");
  cli::Choice choice = cli::chooseCommand(ctx.command.root(), expansion->args);
  if (choice.command == &ctx.command.root()) return false;
  // The pre-run step has run already for this process; the command's own steps follow.
  cli::Context chosen{*choice.command, choice.args, ctx.streams, choice.leading};
  TRY(choice.command->Run(chosen));
  if (choice.command->PostRun) TRY(choice.command->PostRun(chosen));
  return true;
}

constexpr std::string_view kToolAbout =
    "A tool that interacts with Git with proxy support\n\n"
    "The commands below are the tool's own: clone, push, commit and pull run with a configured\n"
    "Corvan server's saved credentials, and commit and push check the server's policy first.\n"
    "Every other command line goes to git unchanged (qel status, qel log -p ...), with the\n"
    "server's saved credentials when the repository's origin is on a configured server.";

std::unique_ptr<cli::CommandNode> newProxyRoot(Input& input, runtime::TypeKind kind) {
  auto root = std::make_unique<cli::CommandNode>("qel", "A tool that interacts with Git with proxy support");
  root->Unparsed = true;
  root->Args = cli::ArbitraryArgs();
  root->PreRun = [&input](cli::Context& ctx) { return commonPreRun(input, ctx); };
  if (kind == runtime::KindQel) {
    root->Long = std::string(kToolAbout);
    root->Run = [&input](cli::Context& ctx) -> base::Status {
      if (ctx.args.empty() || asksForHelp(ctx.args)) {
        cli::printHelp(ctx.command, ctx.out());
        return base::ok();
      }
      TRY_ASSIGN(bool guarded, runGuardedAlias(input, ctx));
      if (guarded) return base::ok();
      if (auto advice = ownCommandAdvice(ctx.command, *input.runner, ctx.args)) ctx.err().write(*advice);
      return passThrough(input, ctx.args);
    };
  } else {
    root->Run = [&input](cli::Context& ctx) -> base::Status {
      if (!ctx.args.empty()) {
        TRY_ASSIGN(bool guarded, runGuardedAlias(input, ctx));
        if (guarded) return base::ok();
        return passThrough(input, ctx.args);
      }
      // git alone prints its overview and ends with 1: git becomes the process.
      process::Command bare = input.runner->base().Clone();
      return base::fail(gitNotRun(ctx.args, std::move(bare).Exec().error()));
    };
  }
  return root;
}

using CommandMaker = std::unique_ptr<cli::CommandNode> (*)(Input&);

// Each sub-command is made only when the command line (or help, or completion) reaches it:
// most runs are a pass-through that needs none of them.
void addCommands(cli::CommandNode& root, Input& input,
                 std::initializer_list<std::pair<const char*, CommandMaker>> commands) {
  for (const auto& [name, make] : commands) {
    root.addCommand({name}, [&input, make = make] { return make(input); });
  }
}

std::unique_ptr<cli::CommandNode> newToolRoot(Input& input) {
  auto root = newProxyRoot(input, runtime::KindQel);
  addCommands(*root, input,
              {{"login", newLoginCmd}, {"clone", newCloneCmd}, {"push", newPushCmd}, {"commit", newCommitCmd},
               {"pull", newPullCmd}, {"check", newCheckCmd}, {"plugin", newPluginCmd}, {"update", newUpdateCmd},
               {"version", newVersionCmd}});
  return root;
}

std::unique_ptr<cli::CommandNode> newGitRoot(Input& input) {
  auto root = newProxyRoot(input, runtime::KindGit);
  root->CalledAs = "git";
  addCommands(*root, input,
              {{"clone", newCloneCmd}, {"push", newPushCmd}, {"commit", newCommitCmd}, {"pull", newPullCmd},
               {"version", newGitVersionCmd}, {"help", newGitHelpCmd}});
  return root;
}

// The configuration file as messages name it, where git.path is mended.
std::string configFileName() { return config::FilePath().value_or(std::string("~/.qel.yaml")); }

// A configuration written by hand may leave out git.path: git is then the one the
// installer would have chosen, found on the search path for this run only (the file stays
// as the user wrote it). A git.path that cannot run, or that is the tool itself, is refused
// here, before any flow asks git anything.
base::Result<std::string> gitPathOf(const config::Config& config, const std::string& self) {
  const std::string file = configFileName();
  TRY(locate::refuseStartAsOwnGit(file, self));
  return locate::checkedGit(config.Git.Path, file, self);
}

// The running executable as the start found it: every check against the tool itself
// compares with this one answer.
const std::string& runningExecutable() { return runtime::current().Command->Path; }

base::Status useConfiguration(Input& input, config::Config config) {
  TRY_ASSIGN(std::string gitPath, gitPathOf(config, runningExecutable()));
  locate::markHandOver(gitPath);
  input.config = std::make_unique<config::Config>(std::move(config));
  // Everything after runs the runner's git; the configuration keeps what the file says.
  input.runner = std::make_unique<git::Runner>(*input.config, std::move(gitPath));
  return base::ok();
}

// With no configuration the stand-in has nothing of its own to do: the real git becomes
// the process with the command line exactly as given; what returns is the failure.
base::Status handOverToGit(const std::vector<std::string>& args) {
  TRY(locate::refuseStartAsOwnGit(configFileName(), runningExecutable()));
  const std::string gitPath = locate::FindGitPath(runningExecutable());
  if (gitPath.empty()) return base::fail(base::Error(fmt::format("{} not found on the search path", platform::exeName("git"))).asOutcome());
  locate::markHandOver(gitPath);
  process::Command git = process::NewStandardCommand();
  git.WithCommand(gitPath).WithArg(args);
  base::Status status = std::move(git).Exec();
  return base::fail(gitNotRun(args, status.error()));
}

// A configuration that cannot be read stops the command with one line on standard error:
// an editor that runs git every second shows it whole, and git's standard output carries
// nothing of the tool's. A usage block would say nothing about the file.
base::Error configurationFailure(const base::Error& error) {
  std::string line = error.message();
  if (auto hint = error.hint()) line += "; " + (hint->starts_with("hint: ") ? hint->substr(6) : *hint);
  return base::Error(line).asOutcome();
}

}  // namespace

base::Status loadStandInConfiguration(Input& input, const std::vector<std::string>& args) {
  auto parsed = config::Parse();
  if (!parsed) {
    if (config::IsAbsent(parsed.error())) return handOverToGit(args);
    // A configuration the user wrote and the tool cannot apply: the pre-run step reads it
    // again and reports it like every other personality.
    return base::ok();
  }
  // Without a git to run the pre-run step reports it, as above.
  (void)useConfiguration(input, std::move(*parsed));
  return base::ok();
}

base::Result<Tree> NewRootCmd() {
  Tree tree;
  const auto& kind = runtime::current().Command->Kind;
  if (kind == runtime::KindQel) {
    tree.root = newToolRoot(*tree.input);
  } else if (kind == runtime::KindGit) {
    tree.root = newGitRoot(*tree.input);
  } else if (kind == runtime::KindInstaller) {
    tree.root = newInstallerCmd();
  } else if (kind == runtime::KindCredential) {
    tree.root = newCredentialCmd(*tree.input);
  } else if (kind == runtime::KindPushHook) {
    // No help or completion words: a remote may be named after them.
    tree.root = newPushHookCmd(*tree.input);
    return tree;
  } else {
    return base::fail(fmt::format("unsupported runtime: {}", kind));
  }
  cli::addDefaultCommands(*tree.root);
  return tree;
}

base::Status commonPreRun(Input& input, cli::Context& ctx) {
  // git's stand-in has read its configuration before the command line was parsed.
  if (!input.config) {
    auto parsed = config::Parse();
    if (!parsed) {
      const bool absent = config::IsAbsent(parsed.error());
      // A credential helper without servers knows no password: it answers nothing, as
      // any helper that knows nothing does, and git asks the next one.
      if (absent && runtime::current().Command->Kind == runtime::KindCredential) {
        input.config = std::make_unique<config::Config>();
        input.runner = std::make_unique<git::Runner>(*input.config);
        return base::ok();
      }
      if (parsed.error().is(config::ErrConfigFileNotFound)) {
        return base::fail(
            base::Error(fmt::format("config file not found, run {} command", platform::exeName("qel-installer")))
                .asOutcome());
      }
      return base::fail(configurationFailure(parsed.error()));
    }
    if (auto used = useConfiguration(input, std::move(*parsed)); !used) return base::fail(used.error().asOutcome());
  }
  return preRunCheckUpdate(input, ctx);
}

base::Error withServerHint(const git::Runner& runner, const std::vector<std::string>& args, base::Error error) {
  // git says "Authentication failed" and ends with 128 (git pull with 1), as it does for
  // many other failures: only the server can tell whether the saved credentials were the
  // cause. A refusal of the tool's own (no child's status) never gets here.
  if (!error.exitCode() || error.killedBy() || error.hint()) return error;
  // Without a configured server no remote can be on one: nothing to ask, nothing to log.
  if (runner.Config.Remotes.empty()) return error;
  auto repo = repository::Repository::New(runner);
  if (!repo) return error;
  repository::GitRemoter* remote = repository::SelectRemote(*repo, args);
  if (remote == nullptr || !remote->InScope()) return error;
  auto account = remote->Account();
  if (account || !account.error().hint()) return error;
  return error.withHint(*account.error().hint());
}

base::Status releasePostCheck(Input& input, cli::Context& ctx) {
  if (input.config && input.config->Update.Disabled) return base::ok();
  postRunCheckUpdate(input, ctx);
  return base::ok();
}

}  // namespace qel::cmd
