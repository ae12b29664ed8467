/*
 * Walks a raw commit command line once, left to right, and notes what decides the content of the
 * commit. Each argument is the value of the option before it, a path, a long option or a cluster
 * of short letters. The two scanners record what they recognise in the shared result and answer
 * whether the next argument is a value, which the loop then skips. Options they do not know pass
 * without an error.
 */
#include "cmd/commit_args.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace qel::cmd {
namespace {

constexpr std::array<std::string_view, 12> kLongOptionsWithValue = {
    "--message", "--file",   "--reuse-message", "--reedit-message", "--template", "--author",
    "--date",    "--cleanup", "--fixup",         "--squash",         "--trailer",  "--gpg-sign"};

constexpr std::string_view kShortOptionsWithValue = "mFCctS";

bool takesValue(std::string_view longName) {
  return std::find(kLongOptionsWithValue.begin(), kLongOptionsWithValue.end(), longName) !=
         kLongOptionsWithValue.end();
}

// Returns whether the option's value is the next argument.
bool scanLongOption(std::string_view arg, CommitArgs& out) {
  size_t equals = arg.find('=');
  // Without an equals sign the count is npos, so the whole argument is the name.
  std::string_view name = arg.substr(0, equals);
  if (name == "--all") out.autoStageAll = true;
  if (name == "--include") out.includeMode = true;
  // git takes any unambiguous abbreviation; "--am" is the shortest.
  if (name.size() >= 4 && std::string_view("--amend").substr(0, name.size()) == name) out.amend = true;
  // Read in order, the later option wins: --amend --no-amend leaves amend false.
  if (name == "--no-amend") out.amend = false;
  return equals == std::string_view::npos && takesValue(name);
}

// Returns whether the last letter's value is the next argument.
bool scanShortCluster(std::string_view arg, CommitArgs& out) {
  // In -am the a counts and m ends the cluster, its value being the next argument. In -mall the
  // value is "all", so its a must not be taken for -a.
  for (size_t i = 1; i < arg.size(); ++i) {
    char letter = arg[i];
    if (letter == 'a') {
      out.autoStageAll = true;
    } else if (letter == 'i') {
      out.includeMode = true;
    } else if (kShortOptionsWithValue.find(letter) != std::string_view::npos) {
      // The rest of the argument, if any, is the value.
      return i + 1 == arg.size();
    }
  }
  return false;
}

}  // namespace

CommitArgs parseCommitArgs(const std::vector<std::string>& args) {
  CommitArgs out;
  bool skipNext = false;
  bool afterSeparator = false;
  for (const std::string& arg : args) {
    std::string_view a = arg;
    // Tested first, so that a value which looks like an option or like -- is still only a value.
    if (skipNext) {
      skipNext = false;
    } else if (afterSeparator) {
      out.pathspec.push_back(arg);
    } else if (a == "--") {
      afterSeparator = true;
    } else if (a.size() >= 2 && a.substr(0, 2) == "--") {
      skipNext = scanLongOption(a, out);
    } else if (a.size() > 1 && a[0] == '-') {
      skipNext = scanShortCluster(a, out);
    } else {
      out.pathspec.push_back(arg);
    }
  }
  return out;
}

}  // namespace qel::cmd
