/*
 * Turns a command's arguments into flag values and a list of positional arguments. Declared flags
 * live in one vector that parsing writes and the getters read, so before a parse the getters
 * return defaults. A parse first resets every flag, then walks the arguments from the left; the
 * long and short parsers share its index and advance it when they take the next argument as a
 * value. Truth values are kept as the text "true" or "false". The first error ends the parse, and
 * flags set before it keep their new values.
 */
#include "cli/flags.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace qel::cli {
namespace {

// Only these exact spellings count; "yes", "tRUE" and the empty text give nothing, which setValue
// turns into an error.
std::optional<bool> parseBool(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
  if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue)) return true;
  if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse)) return false;
  return std::nullopt;
}

base::Status setValue(Flag& flag, std::string_view value, std::string_view spelling) {
  if (flag.IsBool) {
    auto parsed = parseBool(value);
    if (!parsed) {
      return base::fail(fmt::format("invalid argument \"{}\" for \"{}\" flag: expected true or false",
                                    value, spelling));
    }
    // Storing one spelling, so that "T" or "1" becomes "true", lets getBool compare with a single
    // word.
    flag.Value = *parsed ? "true" : "false";
  } else {
    flag.Value = std::string(value);
  }
  // Set even when the value equals the default, so changed() tells "given" from "left alone". A
  // rejected truth value returns earlier and leaves the flag untouched.
  flag.Changed = true;
  return base::ok();
}

}  // namespace

void FlagSet::add(Flag flag) {
  flag.Value = flag.Default;
  if (flag.Shorthand != 0) {
    // The shorthand is released before the new flag is stored, so no two flags share a letter and
    // lookupShort has one answer.
    if (Flag* holder = lookupShort(flag.Shorthand)) holder->Shorthand = 0;
  }
  // Replacing in place keeps the flag's position in all(). Appending may move the vector's
  // storage, so a pointer from find must not be kept across a later add.
  if (Flag* same = lookup(flag.Name)) {
    *same = std::move(flag);
  } else {
    flags_.push_back(std::move(flag));
  }
}

void FlagSet::addString(std::string name, char shorthand, std::string defaultValue, std::string help) {
  add(Flag{std::move(name), shorthand, std::move(help), false, std::move(defaultValue), {}, false});
}

void FlagSet::addBool(std::string name, char shorthand, bool defaultValue, std::string help) {
  add(Flag{std::move(name), shorthand, std::move(help), true, defaultValue ? "true" : "false", {}, false});
}

const Flag* FlagSet::find(std::string_view name) const {
  auto it = std::find_if(flags_.begin(), flags_.end(), [&](const Flag& f) { return f.Name == name; });
  return it == flags_.end() ? nullptr : &*it;
}

Flag* FlagSet::lookup(std::string_view name) { return const_cast<Flag*>(find(name)); }

Flag* FlagSet::lookupShort(char shorthand) {
  auto it = std::find_if(flags_.begin(), flags_.end(),
                         [&](const Flag& f) { return f.Shorthand == shorthand; });
  return it == flags_.end() ? nullptr : &*it;
}

std::string FlagSet::getString(std::string_view name) const {
  const Flag* flag = find(name);
  return flag ? flag->Value : std::string();
}

bool FlagSet::getBool(std::string_view name) const {
  const Flag* flag = find(name);
  // A text flag whose value happens to be "true" still reads as false here.
  return flag && flag->IsBool && flag->Value == "true";
}

bool FlagSet::changed(std::string_view name) const {
  const Flag* flag = find(name);
  return flag && flag->Changed;
}

// "--name", "--name=value" or "--name value".
base::Status FlagSet::parseLong(std::string_view arg, const std::vector<std::string>& args, size_t& i) {
  std::string_view body = arg.substr(2);
  size_t eq = body.find('=');
  // The first "=" splits, so "--out=a=b" gives the name out and the value a=b. Without one, eq is
  // npos and substr takes the whole body.
  std::string_view name = body.substr(0, eq);
  Flag* flag = lookup(name);
  if (flag == nullptr) return base::fail(fmt::format("unknown flag: --{}", name));
  std::string spelling = "--" + flag->Name;
  if (eq != std::string_view::npos) return setValue(*flag, body.substr(eq + 1), spelling);
  // A truth-value flag never takes the next argument: in "--verbose false", the word false stays
  // positional.
  if (flag->IsBool) return setValue(*flag, "true", spelling);
  if (i + 1 >= args.size()) return base::fail(fmt::format("flag needs an argument: {}", spelling));
  // The next argument is taken whatever it looks like, even "--"; advancing i keeps parse from
  // reading it again.
  return setValue(*flag, args[++i], spelling);
}

// "-b", "-abc" (a cluster of truth-value flags), "-nvalue", "-n=value" or "-n value".
base::Status FlagSet::parseShorts(std::string_view arg, const std::vector<std::string>& args, size_t& i) {
  // With v a truth-value flag and n a text flag, "-vn5" sets v to true, then finds n with the rest
  // "5" and stores that. A text flag therefore ends the cluster.
  for (size_t j = 1; j < arg.size(); ++j) {
    char c = arg[j];
    Flag* flag = lookupShort(c);
    if (flag == nullptr) return base::fail(fmt::format("unknown shorthand flag: '{}' in {}", c, arg));
    std::string spelling = fmt::format("-{}, --{}", c, flag->Name);
    std::string_view rest = arg.substr(j + 1);
    if (flag->IsBool) {
      // An "=" also ends the cluster: "-v=false" passes "false" to setValue instead of looking up
      // "=" as a shorthand.
      if (!rest.empty() && rest.front() == '=') return setValue(*flag, rest.substr(1), spelling);
      TRY(setValue(*flag, "true", spelling));
      continue;
    }
    if (!rest.empty()) return setValue(*flag, rest.front() == '=' ? rest.substr(1) : rest, spelling);
    if (i + 1 >= args.size()) {
      return base::fail(fmt::format("flag needs an argument: '{}' in {}", c, arg));
    }
    return setValue(*flag, args[++i], spelling);
  }
  return base::ok();
}

base::Result<std::vector<std::string>> FlagSet::parse(const std::vector<std::string>& args) {
  for (Flag& flag : flags_) {
    // Starting from the defaults keeps values of an earlier parse out of this one.
    flag.Value = flag.Default;
    flag.Changed = false;
  }
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      TRY(parseLong(arg, args, i));
    } else if (arg.size() > 1 && arg[0] == '-') {
      TRY(parseShorts(arg, args, i));
    } else {
      // A lone "-" lands here too, since the short branch asks for more than one character.
      positional.push_back(arg);
    }
  }
  return positional;
}

}  // namespace qel::cli
