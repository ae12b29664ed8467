// git clone's option table, as `git clone -h` lists it, reduced to what finding the
// operands needs: which options take the next argument as their value.
#include "flows/clone_args.hpp"

#include <string_view>

namespace qel::flows {
namespace {

struct LongOption {
  std::string_view name;
  bool takesValue;
};

// Options with an optional value (--recurse-submodules[=<pathspec>]) take it only after "=".
constexpr LongOption kLongOptions[] = {
    {"verbose", false},          {"quiet", false},
    {"progress", false},         {"reject-shallow", false},
    {"no-checkout", false},      {"bare", false},
    {"mirror", false},           {"local", false},
    {"no-hardlinks", false},     {"hardlinks", false},
    {"shared", false},           {"recurse-submodules", false},
    {"recursive", false},        {"jobs", true},
    {"template", true},          {"reference", true},
    {"reference-if-able", true}, {"dissociate", false},
    {"origin", true},            {"branch", true},
    {"upload-pack", true},       {"depth", true},
    {"shallow-since", true},     {"shallow-exclude", true},
    {"single-branch", false},    {"no-single-branch", false},
    {"no-tags", false},          {"tags", false},
    {"shallow-submodules", false}, {"separate-git-dir", true},
    {"config", true},            {"server-option", true},
    {"ipv4", false},             {"ipv6", false},
    {"filter", true},            {"also-filter-submodules", false},
    {"remote-submodules", false}, {"sparse", false},
    {"bundle-uri", true},        {"checkout", false},
};

constexpr std::string_view kShortWithValue = "jobuc";

// Whether a long option written without "=" takes the next argument. git accepts any
// unambiguous abbreviation; an unknown or ambiguous one is git's error to report, and
// taking no value keeps the rest of the line as typed.
bool longTakesValue(std::string_view name) {
  const LongOption* found = nullptr;
  int prefixes = 0;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return option.takesValue;
    if (option.name.substr(0, name.size()) == name) {
      found = &option;
      ++prefixes;
    }
  }
  return prefixes == 1 && found->takesValue;
}

// Whether a cluster of short options (-qb) ends in one whose value is the next argument;
// letters after one that takes a value are that value (-bmain).
bool shortTakesValue(std::string_view cluster) {
  for (size_t i = 1; i < cluster.size(); ++i) {
    if (kShortWithValue.find(cluster[i]) != std::string_view::npos) return i + 1 == cluster.size();
  }
  return false;
}

}  // namespace

CloneOperands parseCloneArgs(const std::vector<std::string>& args) {
  CloneOperands out;
  auto take = [&out](const std::string& operand) {
    if (!out.repository) {
      out.repository = operand;
    } else if (!out.directory) {
      out.directory = operand;
    }
  };
  bool afterSeparator = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (afterSeparator || arg.size() < 2 || arg[0] != '-') {
      take(args[i]);
    } else if (arg == "--") {
      afterSeparator = true;
    } else if (arg[1] == '-') {
      if (arg.find('=') == std::string_view::npos && longTakesValue(arg.substr(2))) ++i;
    } else if (shortTakesValue(arg)) {
      ++i;
    }
  }
  return out;
}

}  // namespace qel::flows
