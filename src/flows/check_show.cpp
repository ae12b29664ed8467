// Showing a check's findings: lines for a person, or one JSON object for editors and scripts.
#include <fmt/format.h>

#include <algorithm>

#include "flows/check_report.hpp"
#include "log/display.hpp"

namespace qel::flows {
namespace {

using json = nlohmann::ordered_json;

// These words are the JSON "state" value of a line section; printLines words the states itself, so
// rewording one here changes only what scripts read. The switch has no default, which lets the
// compiler warn when a new state is not handled.
std::string_view lineState(LineSection::State state) {
  switch (state) {
    case LineSection::Checked:
      return "checked";
    case LineSection::Off:
      return "off";
    case LineSection::InMerge:
      return "merge in progress";
    case LineSection::MergedCommits:
      return "merged commits";
    case LineSection::NewBranch:
      return "new branch";
  }
  return "";
}

// Both outputs use these words, so a change shows in the text and in the JSON "state" of a plugin
// entry.
std::string_view hookState(PluginHook::State state) {
  switch (state) {
    case PluginHook::Runs:
      return "runs";
    case PluginHook::NoHook:
      return "no such hook";
    case PluginHook::NotInstalled:
      return "not installed";
    case PluginHook::MissingSettings:
      return "missing settings";
  }
  return "";
}

// Meant for files that were not counted: every verdict but Excluded is worded as a rule, with the
// rule's text and line.
std::string leftOut(const validators::ReportedFile& file) {
  if (file.verdict == validators::LineVerdict::Excluded) return "left out by the built-in pattern";
  return fmt::format("left out by rule '{}' at line {}", log::printable(file.rule), file.ruleLine);
}

// ---- text ------------------------------------------------------------------------------

void printLines(const LineSection& section, std::string_view what, platform::OutputStream& out) {
  // Only Checked carries a filled report, so every other state returns before the report is read.
  switch (section.state) {
    case LineSection::Off:
      out.write(fmt::format("  {} line limit: off\n", what));
      return;
    case LineSection::InMerge:
      out.write(fmt::format("  {} line limit: not applied while a merge is concluded\n", what));
      return;
    case LineSection::MergedCommits:
    case LineSection::NewBranch:
      return;  // said where the push is described
    case LineSection::Checked:
      break;
  }
  const validators::LineReport& lines = section.report;
  out.write(fmt::format("  {} line limit: {} (lines added minus lines deleted)\n", what, lines.limit));
  // Five is the length of "total", so the sum row lines up even when there are no files or all
  // paths are shorter.
  size_t width = 5;
  // Measured on the printable form, since that is what gets padded. Paths of 3 and 12 characters
  // give a width of 12.
  for (const auto& file : lines.files) width = std::max(width, log::printable(file.path).size());
  for (const auto& file : lines.files) {
    const std::string path = log::printable(file.path);
    if (file.verdict == validators::LineVerdict::Counted) {
      out.write(fmt::format("    {:<{}}  +{} -{}\n", path, width, file.added, file.deleted));
    } else {
      out.write(fmt::format("    {:<{}}  {}\n", path, width, leftOut(file)));
    }
  }
  // A net equal to the limit still fits and reads "0 left". With a limit of 400 and a net of 420,
  // left is -20 and is shown as "20 over the limit".
  const int64_t left = lines.limit - lines.net;
  out.write(fmt::format("    {:<{}}  +{} -{} = {}, {}\n", "total", width, lines.added, lines.deleted, lines.net,
                        left >= 0 ? fmt::format("{} left", left) : fmt::format("{} over the limit", -left)));
}

void printPush(const PushSection& push, platform::OutputStream& out) {
  // Without a branch (a detached HEAD, an unborn branch) git pushes from HEAD, if at all.
  const std::string from = push.branch.empty() ? "HEAD" : push.branch;
  out.write(fmt::format("push of {} to {}:\n", log::printable(from), log::printable(push.remote)));
  // gatherPush returns early for a new branch, so allowed pushers and review flow were never
  // looked at; printing them would show defaults as findings.
  if (push.newBranch) {
    out.write("  new branch: pushed as it is, without checks or hooks\n");
  } else {
    if (!push.mergeLine.empty()) {
      out.write(fmt::format("  the newest commits hold a merge ({}): no line limit, no pre-push hooks\n",
                            log::printable(push.mergeLine)));
    }
    printLines(push.lines, "push", out);
    out.write(fmt::format("  allowed pushers: {}\n",
                          push.allowedUsers.empty() ? "everybody" : log::printable(fmt::format("{}", fmt::join(push.allowedUsers, ", ")))));
    // Shown apart from the verdict because an earlier refusal, such as the line limit, may already
    // hold push.refusal and would hide this one.
    if (!push.allowedRefusal.empty()) out.write(fmt::format("    {}\n", log::printable(push.allowedRefusal)));
    if (push.reviewFlow) {
      out.write(fmt::format("  review flow: on; the enforced-review rule {} the branch\n",
                            push.reviewCovered ? "covers" : "does not cover"));
    } else {
      out.write("  review flow: off\n");
    }
  }
  for (const auto& command : push.commands) out.write(fmt::format("  runs: {}\n", log::printable(command)));
  out.write(fmt::format("  HEAD goes to: {}\n", log::printable(push.ref)));
  out.write(push.refusal.empty() ? "  push would pass\n"
                                 : fmt::format("  push would be refused: {}\n", log::printable(push.refusal)));
}

void printPlugins(const CheckReport& report, platform::OutputStream& out) {
  // A repository can require plugins while none is enabled, so both must be empty before "none
  // enabled" tells the whole story.
  if (report.plugins.empty() && report.requiredRefusal.empty()) {
    out.write("plugins: none enabled\n");
  } else {
    out.write("plugins:\n");
    for (const auto& entry : report.plugins) {
      std::string line = fmt::format("  {} {}: {}", log::printable(entry.plugin), entry.hook, hookState(entry.state));
      if (!entry.detail.empty()) line += " (" + log::printable(entry.detail) + ")";
      out.write(line + "\n");
    }
    if (!report.requiredRefusal.empty()) out.write(fmt::format("  {}\n", log::printable(report.requiredRefusal)));
  }
  // Absent unless hooks were asked for and the flow has a hook point here; a push of a new branch
  // or of merged commits leaves it unset.
  if (!report.hookRun) return;
  const HookRun& run = *report.hookRun;
  // Tested before the failure text: hooks that did not run have an empty failure too and would
  // otherwise read as passed.
  if (!run.ran) {
    out.write(fmt::format("{} hooks: not run, the flow is refused before them\n", run.hook));
  } else if (run.failure.empty()) {
    out.write(fmt::format("{} hooks: passed\n", run.hook));
  } else {
    // runHooks already begins the failure with the hook's name, so no prefix is added.
    out.write(fmt::format("{}\n", log::printable(run.failure)));
  }
}

// ---- JSON ------------------------------------------------------------------------------

json linesJson(const LineSection& section) {
  json lines = {{"state", lineState(section.state)}};
  // The other states give an object holding "state" alone, so a reader must look at it before
  // asking for the limit or the files.
  if (section.state != LineSection::Checked) return lines;
  const validators::LineReport& report = section.report;
  json files = json::array();
  for (const auto& file : report.files) {
    // Paths go in as they are, without log::printable, because the JSON writer does its own
    // escaping and scripts need the real name.
    json entry = {{"path", file.path},
                  {"added", file.added},
                  {"deleted", file.deleted},
                  {"counted", file.verdict == validators::LineVerdict::Counted}};
    // "left_out_by" exists only on files that were not counted, and the rule fields only when an
    // ignore rule matched.
    if (file.verdict == validators::LineVerdict::Excluded) entry["left_out_by"] = "pattern";
    if (file.verdict == validators::LineVerdict::Ignored) {
      entry["left_out_by"] = "rule";
      entry["rule"] = file.rule;
      entry["rule_line"] = file.ruleLine;
    }
    files.push_back(std::move(entry));
  }
  lines["limit"] = report.limit;
  lines["added"] = report.added;
  lines["deleted"] = report.deleted;
  lines["net"] = report.net;
  // Stays signed, unlike the text: a limit of 400 and a net of 420 give -20.
  lines["left"] = report.limit - report.net;
  lines["files"] = std::move(files);
  return lines;
}

json pushJson(const PushSection& push) {
  // Every key is present in every case; "allowed" and "passes" are read from empty refusal texts,
  // so "allowed" can be true while the push is refused for another reason.
  return {{"remote", push.remote},
          {"branch", push.branch},
          {"new_branch", push.newBranch},
          {"merge_commit", push.mergeLine},
          {"lines", linesJson(push.lines)},
          {"allowed_users", push.allowedUsers},
          {"allowed", push.allowedRefusal.empty()},
          {"review_flow", push.reviewFlow},
          {"review_covered", push.reviewCovered},
          {"commands", push.commands},
          {"ref", push.ref},
          {"passes", push.refusal.empty()},
          {"refusal", push.refusal}};
}

}  // namespace

void printCheck(const CheckReport& report, platform::OutputStream& out) {
  // Must come before the scope test: a failed check is a fresh report with inScope still false and
  // would be printed as being on no configured server.
  if (report.status == kCheckFailed) return;  // the reason goes to standard error
  if (!report.inScope) {
    out.write(fmt::format("not on a configured server ({}): git commit and git push run as plain git here\n",
                          report.reason));
    return;
  }
  out.write(fmt::format("server:     {}\n", log::printable(report.server)));
  out.write(fmt::format("repository: {} (remote {}, branch {})\n", log::printable(report.repository),
                        log::printable(report.remote), log::printable(report.branch)));
  out.write(fmt::format("account:    {} <{}>\n", log::printable(report.account.Uid),
                        log::printable(report.account.Email)));
  if (report.identityMatches) {
    out.write("identity:   git's user.name and user.email match the account\n");
  } else {
    out.write("identity:   git's identity differs from the account\n");
    // Written as gathered from identityMatches, with no newline added.
    out.write(report.identityText);
  }
  out.write(fmt::format("commit of {}:\n", report.all ? "all tracked changes (as git commit -a)" : "the staged changes"));
  printLines(report.commit, "commit", out);
  // This verdict leaves out hook failures, which reach only the report's status and reason. A
  // failing pre-commit hook therefore gives "commit would pass" here and a refusal on the last
  // line.
  out.write(report.commitRefusal.empty()
                ? "  commit would pass\n"
                : fmt::format("  commit would be refused: {}\n", log::printable(report.commitRefusal)));
  if (report.push) printPush(*report.push, out);
  printPlugins(report, out);
  // When a push was judged, the status follows the push alone, so a refused commit above can stand
  // beside "push would pass".
  const std::string_view what = report.push ? "push" : "commit";
  if (report.status == kCheckPasses) {
    out.write(fmt::format("{} would pass\n", what));
  } else {
    out.write(fmt::format("{} would be refused: {}\n", what, log::printable(report.reason)));
  }
}

nlohmann::ordered_json checkJson(const CheckReport& report) {
  // The number is the CheckStatus value: 0 passes, 1 refused, 2 failed.
  json result = {{"status", static_cast<int>(report.status)},
                 {"passes", report.status == kCheckPasses},
                 {"reason", report.reason},
                 {"in_scope", report.inScope}};
  // Failed and out-of-scope checks both end here with four fields. Out of scope keeps "passes"
  // true, so "in_scope" has to be read with it.
  if (!report.inScope) return result;
  result["server"] = report.server;
  result["remote"] = report.remote;
  result["repository"] = report.repository;
  result["branch"] = report.branch;
  result["account"] = {{"uid", report.account.Uid}, {"email", report.account.Email}};
  result["identity"] = {{"matches", report.identityMatches},
                        {"local_name", report.local.Username},
                        {"local_email", report.local.Email},
                        {"fixes", report.identityFixes}};
  result["commit"] = {{"all", report.all},
                      {"lines", linesJson(report.commit)},
                      {"passes", report.commitRefusal.empty()},
                      {"refusal", report.commitRefusal}};
  // The explicit json(nullptr) gives both branches one type and keeps the key present when no push
  // was judged.
  result["push"] = report.push ? pushJson(*report.push) : json(nullptr);
  json plugins = json::array();
  for (const auto& entry : report.plugins) {
    plugins.push_back({{"name", entry.plugin},
                       {"hook", entry.hook},
                       {"state", hookState(entry.state)},
                       {"runs", entry.state == PluginHook::Runs},
                       {"detail", entry.detail}});
  }
  result["plugins"] = std::move(plugins);
  // This is the refusal's text, not a list of names; it is empty when nothing required is lacking.
  result["required_plugins"] = report.requiredRefusal;
  if (report.hookRun) {
    // "passes" also needs "ran", since an empty failure alone would report skipped hooks as
    // passed.
    result["hooks_run"] = {{"hook", report.hookRun->hook},
                           {"ran", report.hookRun->ran},
                           {"passes", report.hookRun->ran && report.hookRun->failure.empty()},
                           {"failure", report.hookRun->failure}};
  } else {
    result["hooks_run"] = nullptr;
  }
  return result;
}

}  // namespace qel::flows
