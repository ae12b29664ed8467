// "check": what a commit or push would meet from here, without committing or pushing.
#include <fmt/format.h>

#include "flows/check_report.hpp"
#include "cmd/cmd.hpp"

namespace qel::cmd {
namespace {

void writeJson(const flows::CheckReport& report, platform::OutputStream& out) {
  out.write(flows::checkJson(report).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace

std::unique_ptr<cli::CommandNode> newCheckCmd(Input& input) {
  auto cmd = std::make_unique<cli::CommandNode>("check", "Show what a commit or push would meet, without making it");
  cmd->Long =
      "Show what a commit or push would meet, without making it.\n\n"
      "For a repository whose remote is on a configured Corvan server: the server, the repository\n"
      "and the account; git's identity against the account; the staged change counted against the\n"
      "commit line limit, file by file; the enabled plugins and their hooks. Exit status 0 when\n"
      "the commit (with --push: the push) would pass, 1 when it would be refused, 2 when the\n"
      "check could not be made.";
  cmd->Args = cli::NoArgs();
  cmd->flags().addBool("all", 'a', false, "Count all tracked changes, as git commit -a would");
  cmd->flags().addBool("push", 0, false, "Also show what git push would do from here, and judge the push");
  cmd->flags().addBool("hooks", 0, false, "Also run the hooks the commit (or push) would run");
  cmd->flags().addBool("json", 0, false, "Print the findings as one JSON object");
  // A program that asked for JSON reads JSON, also when the check cannot start at all (a
  // forced upgrade, a configuration that cannot be read).
  cmd->PreRun = [&input](cli::Context& ctx) -> base::Status {
    base::Status ready = commonPreRun(input, ctx);
    if (ready || !ctx.command.flags().getBool("json")) return ready;
    flows::CheckReport report;
    report.status = flows::kCheckFailed;
    report.reason = ready.error().message();
    writeJson(report, ctx.out());
    ctx.err().write(fmt::format("cannot check: {}\n", report.reason));
    if (auto hint = ready.error().hint()) ctx.err().write(*hint + "\n");
    return base::fail(base::Error::exitStatus(report.status).asOutcome());
  };
  cmd->Run = [&input](cli::Context& ctx) -> base::Status {
    const cli::FlagSet& flags = ctx.command.flags();
    const flows::CheckOptions options{flags.getBool("all"), flags.getBool("push"), flags.getBool("hooks"),
                               flags.getBool("json")};
    const flows::CheckReport report = flows::gatherCheck(*input.runner, options);
    if (options.json) {
      writeJson(report, ctx.out());
    } else {
      flows::printCheck(report, ctx.out());
    }
    if (report.status == flows::kCheckFailed) ctx.err().write(fmt::format("cannot check: {}\n", report.reason));
    // The verdict is the exit status alone: everything to say has been said.
    if (report.status != flows::kCheckPasses) return base::fail(base::Error::exitStatus(report.status).asOutcome());
    return base::ok();
  };
  return cmd;
}

}  // namespace qel::cmd
