// Reading a sub-command's arguments with git's own parse-options rules and the command's
// option table, so that the tool sees the options, their values and the operands exactly
// as git will: abbreviated long options, "--no-" forms, optional values that only attach,
// clustered short options, "--" and "--end-of-options".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel::git {

// Whether an option takes a value, and how: a required one is attached (-mtext,
// --message=text) or the next argument; an optional one only ever attached (-Skey,
// --gpg-sign=key), so the next argument is never its value.
enum class ValueKind { None, Required, Optional };

struct OptionSpec {
  std::string_view longName;  // empty for a short-only option
  char shortName = 0;         // 0 for a long-only option
  ValueKind value = ValueKind::None;
  bool negatable = true;  // false where git refuses --no-<name>
  int id = 0;             // the caller's tag for the option
};

// One option as git read it.
struct ParsedOption {
  const OptionSpec* spec = nullptr;
  bool unset = false;                // given as --no-<name>
  std::optional<std::string> value;  // the value it got, when it took one
};

struct ParsedArgs {
  std::vector<ParsedOption> options;  // in the order given
  std::vector<std::string> operands;  // every non-option argument, in order
  // The index of the "--" or "--end-of-options" that ended the options, if one did: an
  // option added to the line must go before it.
  std::optional<size_t> endOfOptions;
  // Why git stops with a usage error (an unknown or ambiguous option, a value missing or
  // given where none is taken, a lone -h); reading stopped there, as git's does.
  std::optional<std::string> refusal;
};

// Reads args (what follows the sub-command's name) with the table. Never fails: a line
// git refuses comes back with its refusal and what was read before it.
ParsedArgs parseOptions(std::span<const OptionSpec> table, const std::vector<std::string>& args);

}  // namespace qel::git
