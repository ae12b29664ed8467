// git pull's option table as git 2.39 declares it (its fetch and merge options included),
// read with git's parse-options rules.
#include "flows/pull_args.hpp"

#include <array>

#include "git/parse_options.hpp"

namespace qel::flows {
namespace {

using git::OptionSpec;
using git::ValueKind;

// The id a table row carries, for parsePullArgs to test. Rows marked Other are there for their
// arity: if depth were not known to take a value, the 1 in "--depth 1 origin" would be read as the
// repository.
enum Fact { Other, Integration };

constexpr ValueKind kNone = ValueKind::None;
constexpr ValueKind kRequired = ValueKind::Required;
// By git's rules an optional value must be attached: "--rebase=merges" carries one, while in
// "--rebase origin" the word origin stays an operand and becomes the repository.
constexpr ValueKind kOptional = ValueKind::Optional;

// In git's order, hidden ones included: git counts them when it judges an abbreviation.
constexpr std::array<OptionSpec, 45> kPullOptions = {{
    {"verbose", 'v', kNone, true, Other},
    {"quiet", 'q', kNone, true, Other},
    {"progress", 0, kNone, true, Other},
    {"recurse-submodules", 0, kOptional, true, Other},
    {"rebase", 'r', kOptional, true, Integration},
    {"", 'n', kNone, false, Other},
    {"stat", 0, kNone, true, Other},
    {"summary", 0, kNone, true, Other},
    {"log", 0, kOptional, true, Other},
    {"signoff", 0, kOptional, true, Other},
    {"squash", 0, kNone, true, Other},
    {"commit", 0, kNone, true, Other},
    {"edit", 0, kNone, true, Other},
    {"cleanup", 0, kRequired, true, Other},
    {"ff", 0, kNone, true, Other},
    {"ff-only", 0, kNone, false, Integration},
    {"verify", 0, kNone, true, Other},
    {"verify-signatures", 0, kNone, true, Other},
    {"autostash", 0, kNone, true, Other},
    {"strategy", 's', kRequired, true, Other},
    {"strategy-option", 'X', kRequired, true, Other},
    {"gpg-sign", 'S', kOptional, true, Other},
    {"allow-unrelated-histories", 0, kNone, true, Other},
    {"all", 0, kNone, true, Other},
    {"append", 'a', kNone, true, Other},
    {"upload-pack", 0, kRequired, true, Other},
    {"force", 'f', kNone, true, Other},
    {"tags", 't', kNone, true, Other},
    {"prune", 'p', kNone, true, Other},
    {"jobs", 'j', kOptional, true, Other},
    {"dry-run", 0, kNone, true, Other},
    {"keep", 'k', kNone, true, Other},
    {"depth", 0, kRequired, true, Other},
    {"shallow-since", 0, kRequired, true, Other},
    {"shallow-exclude", 0, kRequired, true, Other},
    {"deepen", 0, kRequired, true, Other},
    {"unshallow", 0, kNone, true, Other},
    {"update-shallow", 0, kNone, true, Other},
    {"refmap", 0, kRequired, true, Other},
    {"server-option", 'o', kRequired, true, Other},
    {"ipv4", '4', kNone, true, Other},
    {"ipv6", '6', kNone, true, Other},
    {"negotiation-tip", 0, kRequired, true, Other},
    {"show-forced-updates", 0, kNone, true, Other},
    {"set-upstream", 0, kNone, true, Other},
}};

}  // namespace

PullArgs parsePullArgs(const std::vector<std::string>& args) {
  git::ParsedArgs parsed = git::parseOptions(kPullOptions, args);
  PullArgs out;
  for (const git::ParsedOption& option : parsed.options) {
    // The option's negation is not looked at, because "--no-rebase" is as much a choice as
    // "--rebase". Nothing sets the flag back, so a later option cannot undo it.
    if (option.spec->id == Integration) out.choosesIntegration = true;
  }
  // Operands go by position: "origin main dev" gives origin as the repository, then main and dev
  // as refspecs. The check guards front() and begin() + 1, which are undefined on an empty list; a
  // single operand leaves refspecs empty.
  if (!parsed.operands.empty()) {
    out.repository = parsed.operands.front();
    out.refspecs.assign(parsed.operands.begin() + 1, parsed.operands.end());
  }
  // A refusal does not clear what was gathered above, so with gitRefuses set the other fields may
  // describe just part of the line.
  out.gitRefuses = std::move(parsed.refusal);
  return out;
}

}  // namespace qel::flows
