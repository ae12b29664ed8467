#include "git/runner.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "git/routing.hpp"

namespace qel::git {
namespace {

std::string trimOneNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The variables that tie git to one repository, as git 2.39 lists them. They are cleared
// before git is asked for its own list, and stand in for it when git cannot answer, so
// that a run for another repository never keeps them.
const std::vector<std::string>& knownLocalVariables() {
  static const std::vector<std::string> names = {
      "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG",         "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
      "GIT_OBJECT_DIRECTORY",             "GIT_DIR",            "GIT_WORK_TREE",         "GIT_IMPLICIT_WORK_TREE",
      "GIT_GRAFT_FILE",                   "GIT_INDEX_FILE",     "GIT_NO_REPLACE_OBJECTS", "GIT_REPLACE_REF_BASE",
      "GIT_PREFIX",                       "GIT_INTERNAL_SUPER_PREFIX", "GIT_SHALLOW_FILE", "GIT_COMMON_DIR"};
  return names;
}

std::vector<std::string> withoutVariables(std::vector<std::string> env, const std::vector<std::string>& names) {
  std::erase_if(env, [&names](const std::string& entry) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    return std::any_of(names.begin(), names.end(),
                       [name](const std::string& local) { return platform::envNamesEqual(name, local); });
  });
  return env;
}

// The list is the running git's (git rev-parse --local-env-vars, as git's own
// run-command clears them before it works in a submodule): it has grown with git's
// versions. Asked once per process, and only when a run for another repository is made.
const std::vector<std::string>& localVariables(const std::string& git, const std::vector<std::string>& env) {
  static const std::vector<std::string> names = [&] {
    auto recorded = process::NewRecordCommand(nullptr);
    recorded.command.WithCommand(git).WithArg("rev-parse", "--local-env-vars");
    recorded.command.WithEnv(withoutVariables(env, knownLocalVariables()));
    if (!recorded.command.Run()) return knownLocalVariables();
    std::vector<std::string> listed;
    const std::string& text = recorded.record->Stdout();
    for (size_t start = 0; start < text.size();) {
      size_t end = std::min(text.find('\n', start), text.size());
      if (end > start) listed.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return listed.empty() ? knownLocalVariables() : listed;
  }();
  return names;
}

}  // namespace

Runner::Runner(config::Config& cfg, const platform::Streams& streams) : Runner(cfg, cfg.Git.Path, streams) {}

Runner::Runner(config::Config& cfg, std::string gitPath, const platform::Streams& streams)
    : BinaryPath(std::move(gitPath)), Config(cfg), cmd_(process::NewStandardCommand(streams)) {
  cmd_.WithCommand(BinaryPath);
  // Until a run is routed, the tool's helper answers nothing in it.
  cmd_.WithEnv(fmt::format("{}={}", kRouteVariable, kNotRouted));
}

Runner Runner::WithLeadingOptions(const std::vector<std::string>& options) const {
  Runner copy(*this);
  copy.cmd_.WithFlag(options);
  return copy;
}

Runner Runner::WithEnvironment(const std::vector<std::string>& entries) const {
  Runner copy(*this);
  copy.cmd_.WithEnv(entries);
  return copy;
}

Runner Runner::ForOtherRepository(const std::string& folder) const {
  const std::vector<std::string> env = cmd_.envs() ? *cmd_.envs() : platform::environment();
  process::Command fresh;
  fresh.WithCommand(cmd_.command()).WithDir(folder).WithEnv(withoutVariables(env, localVariables(cmd_.command(), env)));
  fresh.WithOpt(std::make_shared<process::OptionStdin>(cmd_.stdinStream()),
                std::make_shared<process::OptionStdout>(cmd_.stdoutStream()),
                std::make_shared<process::OptionStderr>(cmd_.stderrStream()));
  Runner copy(*this);
  copy.cmd_ = std::move(fresh);
  return copy;
}

process::Command Runner::queryCommand() const {
  // The tool's own questions to git stay out of the traces the user asked git for
  // (GIT_TRACE, GIT_TRACE2 and their kin): those hold the user's git's records only.
  process::Command c = cmd_.Clone();
  c.WithoutEnv("GIT_TRACE");
  return c;
}

OutputResult Runner::Output(const std::string& name, const std::vector<std::string>& args,
                            const Options& options) const {
  process::Command c = queryCommand();
  c.WithSubName(name).WithArg(args).WithOpt(options);
  auto record = process::WithRecord(c);
  auto status = c.Run();
  if (!status) {
    std::string words = trimOneNewline(record->Stderr());
    return OutputResult{words, base::fail(status.error().withChildWords(words))};
  }
  return OutputResult{trimOneNewline(record->TakeStdout()), base::ok()};
}

base::Status Runner::Check(const std::string& name, const std::vector<std::string>& args) const {
  // Only the status answers; what git prints (rev-parse --verify names the object) is the
  // tool's business, not the user's output.
  return Output(name, args).status;
}

base::Status Runner::Run(const std::string& name, const std::vector<std::string>& args,
                         const Options& options) const {
  process::Command c = cmd_.Clone();
  c.WithOpt(options).WithSubName(name).WithArg(args);
  return c.Run();
}

}  // namespace qel::git
