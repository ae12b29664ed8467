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

OutputResult Runner::Output(const std::string& name, const std::vector<std::string>& args,
                            const Options& options) const {
  command::Command c = cmd_.Clone();
  c.WithSubName(name).WithArg(args).WithOpt(options);
  auto record = command::WithRecord(c);
  auto status = c.Run();
  if (!status) return OutputResult{trimOneNewline(record->Stderr()), status};
  return OutputResult{trimOneNewline(record->Stdout()), base::ok()};
}

base::Status Runner::Run(const std::string& name, const std::vector<std::string>& args,
                         const Options& options) const {
  command::Command c = cmd_.Clone();
  c.WithOpt(options).WithSubName(name).WithArg(args);
  return c.Run();
}

}  // namespace qel::git
