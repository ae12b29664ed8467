// Reading a raw `push` command line the way git reads it, with git's own option table:
// options wherever they stand, their values, and the operands `[repository [refspec...]]`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qel::flows {

struct PushArgs {
  // The repository operand, else the last --repo: a remote's name, a URL or a path.
  std::optional<std::string> repository;
  // The refspecs typed after the repository, in their order.
  std::vector<std::string> refspecs;
  bool dryRun = false;  // -n, --dry-run
  bool mirror = false;  // --mirror
  bool quiet = false;   // -q, --quiet, unless a later -v or --no-quiet undid it
  bool noVerify = false;  // --no-verify, unless a later --verify undid it: git runs no pre-push hook
  // The last --recurse-submodules value; "no" for --no-recurse-submodules; unset when the
  // command line leaves it to git's configuration.
  std::optional<std::string> recurseSubmodules;
  // Why git will refuse the line (an unknown or ambiguous option, a missing value...); git
  // reports it itself. Reading stopped there.
  std::optional<std::string> gitRefuses;
  // Where the options ended ("--" or "--end-of-options"), if they did so explicitly.
  std::optional<size_t> endOfOptions;
};

// Never fails and never changes the list: git later receives it as typed.
PushArgs parsePushArgs(const std::vector<std::string>& args);

// args with option added where git still reads it as an option: before the end of the
// options, else at the end, so that it comes after every option of the user's.
std::vector<std::string> withLastOption(const std::vector<std::string>& args, const PushArgs& line,
                                        const std::string& option);

// Whether a recurse-submodules mode (of the command line or of push.recurseSubmodules)
// makes git push submodules as well.
bool pushesSubmodules(const std::string& mode);

}  // namespace qel::flows
