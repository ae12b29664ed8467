// The options a parsed command declares (text and truth-value flags) and the parsing of a
// command line into flag values and positional arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace qel::cli {

struct Flag {
  std::string Name;        // long name, used as --Name
  char Shorthand = 0;      // one letter used as -S, or 0 for none
  std::string Help;
  bool IsBool = false;
  std::string Default;
  std::string Value;       // the parsed value; Default until given
  bool Changed = false;    // given on the command line
};

class FlagSet {
 public:
  // A later flag of the same long name replaces the earlier one; a later flag with the same
  // shorthand takes the shorthand away from the earlier one (this is how a command can
  // claim -h or --help for itself).
  void addString(std::string name, char shorthand, std::string defaultValue, std::string help);
  void addBool(std::string name, char shorthand, bool defaultValue, std::string help);

  // The value of a declared flag (its default when not given); empty/false when undeclared.
  std::string getString(std::string_view name) const;
  bool getBool(std::string_view name) const;
  bool changed(std::string_view name) const;

  const Flag* find(std::string_view name) const;
  const std::vector<Flag>& all() const { return flags_; }

  // Sets the values of the flags found in args and returns the positional arguments in
  // their order. Flags may stand anywhere; "--" makes every later argument positional.
  base::Result<std::vector<std::string>> parse(const std::vector<std::string>& args);

 private:
  void add(Flag flag);
  Flag* lookup(std::string_view name);
  Flag* lookupShort(char shorthand);
  base::Status parseLong(std::string_view arg, const std::vector<std::string>& args, size_t& i);
  base::Status parseShorts(std::string_view arg, const std::vector<std::string>& args, size_t& i);

  std::vector<Flag> flags_;
};

}  // namespace qel::cli
