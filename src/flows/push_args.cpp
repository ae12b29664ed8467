// git push's option table as git 2.39 declares it, read with git's parse-options rules.
#include "flows/push_args.hpp"

#include <array>

#include "git/parse_options.hpp"

namespace qel::flows {
namespace {

using git::OptionSpec;
using git::ValueKind;

// The options whose reading changes what is pushed or how the tool speaks; the others only
// need their arity.
enum Fact { Other, Verbose, Quiet, Repo, Mirror, DryRun, RecurseSubmodules, NoVerify };

constexpr ValueKind kNone = ValueKind::None;
constexpr ValueKind kRequired = ValueKind::Required;
constexpr ValueKind kOptional = ValueKind::Optional;

// In git's order, so that a comparison with git's own list stays easy.
constexpr std::array<OptionSpec, 26> kPushOptions = {{
    {"verbose", 'v', kNone, true, Verbose},
    {"quiet", 'q', kNone, true, Quiet},
    {"repo", 0, kRequired, true, Repo},
    {"all", 0, kNone, true, Other},
    {"mirror", 0, kNone, true, Mirror},
    {"delete", 'd', kNone, true, Other},
    {"tags", 0, kNone, true, Other},
    {"dry-run", 'n', kNone, true, DryRun},
    {"porcelain", 0, kNone, true, Other},
    {"force", 'f', kNone, true, Other},
    {"force-with-lease", 0, kOptional, true, Other},
    {"force-if-includes", 0, kNone, true, Other},
    {"recurse-submodules", 0, kRequired, true, RecurseSubmodules},
    {"thin", 0, kNone, true, Other},
    {"receive-pack", 0, kRequired, true, Other},
    {"exec", 0, kRequired, true, Other},
    {"set-upstream", 'u', kNone, true, Other},
    {"progress", 0, kNone, true, Other},
    {"prune", 0, kNone, true, Other},
    {"no-verify", 0, kNone, true, NoVerify},
    {"follow-tags", 0, kNone, true, Other},
    {"signed", 0, kOptional, true, Other},
    {"atomic", 0, kNone, true, Other},
    {"push-option", 'o', kRequired, true, Other},
    {"ipv4", '4', kNone, false, Other},
    {"ipv6", '6', kNone, false, Other},
}};

void apply(const git::ParsedOption& option, PushArgs& out) {
  const bool on = !option.unset;
  switch (option.spec->id) {
    case Verbose:
      out.quiet = false;  // -v after -q speaks again; --no-verbose is neither
      break;
    case Quiet:
      out.quiet = on;
      break;
    case Repo:
      // --no-repo forgets the value given before.
      out.repository = on ? option.value : std::nullopt;
      break;
    case Mirror:
      out.mirror = on;
      break;
    case DryRun:
      out.dryRun = on;
      break;
    case NoVerify:
      out.noVerify = on;  // --verify is its negation
      break;
    case RecurseSubmodules:
      out.recurseSubmodules = on ? option.value.value_or("no") : "no";
      break;
    default:
      break;
  }
}

}  // namespace

PushArgs parsePushArgs(const std::vector<std::string>& args) {
  git::ParsedArgs parsed = git::parseOptions(kPushOptions, args);
  PushArgs out;
  for (const git::ParsedOption& option : parsed.options) apply(option, out);
  // git takes the repository operand over --repo.
  if (!parsed.operands.empty()) {
    out.repository = parsed.operands.front();
    out.refspecs.assign(parsed.operands.begin() + 1, parsed.operands.end());
  }
  out.gitRefuses = std::move(parsed.refusal);
  out.endOfOptions = parsed.endOfOptions;
  return out;
}

std::vector<std::string> withLastOption(const std::vector<std::string>& args, const PushArgs& line,
                                        const std::string& option) {
  std::vector<std::string> added = args;
  const size_t at = line.endOfOptions.value_or(args.size());
  added.insert(added.begin() + static_cast<std::ptrdiff_t>(at), option);
  return added;
}

bool pushesSubmodules(const std::string& mode) { return mode == "on-demand" || mode == "only"; }

}  // namespace qel::flows
