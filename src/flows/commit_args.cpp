// git commit's option table as git 2.39 declares it (hidden options included, since git
// accepts them and counts them when it judges an abbreviation ambiguous), read with git's
// parse-options rules.
#include "flows/commit_args.hpp"

#include <array>

#include "git/parse_options.hpp"

namespace qel::flows {
namespace {

using git::OptionSpec;
using git::ValueKind;

// The options whose reading changes what is committed; the others only need their arity.
enum Fact { Other, Quiet, All, Include, Only, Interactive, Amend, Fixup, PathspecFromFile, PathspecFileNul };

constexpr ValueKind kNone = ValueKind::None;
constexpr ValueKind kRequired = ValueKind::Required;
constexpr ValueKind kOptional = ValueKind::Optional;

// In git's order: with the hidden ones, the order decides nothing but keeps comparison easy.
constexpr std::array<OptionSpec, 38> kCommitOptions = {{
    {"quiet", 'q', kNone, true, Quiet},
    {"verbose", 'v', kNone, true, Other},
    {"file", 'F', kRequired, true, Other},
    {"author", 0, kRequired, true, Other},
    {"date", 0, kRequired, true, Other},
    {"message", 'm', kRequired, true, Other},
    {"reedit-message", 'c', kRequired, true, Other},
    {"reuse-message", 'C', kRequired, true, Other},
    {"fixup", 0, kRequired, true, Fixup},
    {"squash", 0, kRequired, true, Other},
    {"reset-author", 0, kNone, true, Other},
    {"trailer", 0, kRequired, false, Other},
    {"signoff", 's', kNone, true, Other},
    {"template", 't', kRequired, true, Other},
    {"edit", 'e', kNone, true, Other},
    {"cleanup", 0, kRequired, true, Other},
    {"status", 0, kNone, true, Other},
    {"gpg-sign", 'S', kOptional, true, Other},
    {"all", 'a', kNone, true, All},
    {"include", 'i', kNone, true, Include},
    {"interactive", 0, kNone, true, Interactive},
    {"patch", 'p', kNone, true, Interactive},
    {"only", 'o', kNone, true, Only},
    {"no-verify", 'n', kNone, true, Other},
    {"dry-run", 0, kNone, true, Other},
    {"short", 0, kNone, true, Other},
    {"branch", 0, kNone, true, Other},
    {"ahead-behind", 0, kNone, true, Other},
    {"porcelain", 0, kNone, true, Other},
    {"long", 0, kNone, true, Other},
    {"null", 'z', kNone, true, Other},
    {"amend", 0, kNone, true, Amend},
    {"no-post-rewrite", 0, kNone, true, Other},
    {"untracked-files", 'u', kOptional, true, Other},
    {"pathspec-from-file", 0, kRequired, true, PathspecFromFile},
    {"pathspec-file-nul", 0, kNone, true, PathspecFileNul},
    {"allow-empty", 0, kNone, true, Other},
    {"allow-empty-message", 0, kNone, true, Other},
}};

// --interactive and --patch are two switches to git; either one picks interactively.
struct InteractiveSwitches {
  bool interactive = false;
  bool patch = false;
};

void apply(const git::ParsedOption& option, CommitArgs& out, InteractiveSwitches& interactive) {
  const bool on = !option.unset;
  switch (option.spec->id) {
    case Quiet:
      out.quiet = on;
      break;
    case All:
      out.autoStageAll = on;
      break;
    case Include:
      out.includeMode = on;
      break;
    case Only:
      out.onlyMode = on;
      break;
    case Interactive:
      (option.spec->shortName == 'p' ? interactive.patch : interactive.interactive) = on;
      break;
    case Amend:
      out.amend = on;
      break;
    case Fixup:
      out.fixup = option.value;
      break;
    case PathspecFromFile:
      out.pathspecFromFile = option.value;
      break;
    case PathspecFileNul:
      out.pathspecFileNul = on;
      break;
    default:
      break;
  }
}

}  // namespace

CommitArgs parseCommitArgs(const std::vector<std::string>& args) {
  git::ParsedArgs parsed = git::parseOptions(kCommitOptions, args);
  CommitArgs out;
  InteractiveSwitches interactive;
  for (const git::ParsedOption& option : parsed.options) apply(option, out, interactive);
  out.interactive = interactive.interactive || interactive.patch;
  out.pathspec = std::move(parsed.operands);
  out.gitRefuses = std::move(parsed.refusal);
  return out;
}

}  // namespace qel::flows
