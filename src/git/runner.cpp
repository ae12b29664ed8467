#include "git/runner.hpp"

namespace qel::git {
namespace {

std::string trimOneNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

Runner::Runner(config::Config& cfg, const command::Streams& streams)
    : BinaryPath(cfg.Git.Path), Config(cfg), cmd_(command::NewStandardCommand(streams)) {
  cmd_.WithCommand(cfg.Git.Path);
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

command::Command Runner::queryCommand() const {
  // The tool's own questions to git stay out of the traces the user asked git for
  // (GIT_TRACE, GIT_TRACE2 and their kin): those hold the user's git's records only.
  command::Command c = cmd_.Clone();
  c.WithoutEnv("GIT_TRACE");
  return c;
}

OutputResult Runner::Output(const std::string& name, const std::vector<std::string>& args,
                            const Options& options) const {
  command::Command c = queryCommand();
  c.WithSubName(name).WithArg(args).WithOpt(options);
  auto record = command::WithRecord(c);
  auto status = c.Run();
  if (!status) {
    std::string words = trimOneNewline(record->Stderr());
    return OutputResult{words, base::fail(status.error().withChildWords(words))};
  }
  return OutputResult{trimOneNewline(record->Stdout()), base::ok()};
}

base::Status Runner::Check(const std::string& name, const std::vector<std::string>& args) const {
  // Only the status answers; what git prints (rev-parse --verify names the object) is the
  // tool's business, not the user's output.
  return Output(name, args).status;
}

base::Status Runner::Run(const std::string& name, const std::vector<std::string>& args,
                         const Options& options) const {
  command::Command c = cmd_.Clone();
  c.WithOpt(options).WithSubName(name).WithArg(args);
  return c.Run();
}

}  // namespace qel::git
