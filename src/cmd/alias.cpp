// git's order for a word after its leading options: a built-in, then a git-<name>
// program, then an alias, whose expansion goes round the same way; a name seen twice is
// a loop git refuses.
#include "cmd/alias.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "cli/execute.hpp"
#include "git/alias.hpp"

namespace qel::cmd {
namespace {

constexpr std::array<std::string_view, 4> kGuarded = {"clone", "commit", "pull", "push"};

bool isGuarded(std::string_view word) { return std::find(kGuarded.begin(), kGuarded.end(), word) != kGuarded.end(); }

// The options git accepts at the start of an alias's value: those that change no
// environment of the process (git refuses the others there). Moves them from words to
// leading; false when the value starts with anything else.
bool takeAliasOptions(std::vector<std::string>& words, std::vector<std::string>& leading) {
  size_t at = 0;
  for (; at < words.size() && words[at].starts_with("-"); ++at) {
    const std::string_view word = words[at];
    if (word == "-c" || word == "--config-env") {
      if (at + 1 >= words.size()) return false;
      leading.push_back(words[at]);
      leading.push_back(words[++at]);
    } else if (word == "-p" || word == "--paginate" || word.starts_with("--config-env=") ||
               word.starts_with("--exec-path=")) {
      leading.push_back(words[at]);
    } else {
      return false;
    }
  }
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

class Expander {
 public:
  Expander(const git::Runner& runner, const std::vector<std::string>& args, size_t word)
      : runner_(runner),
        leading_(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(word)),
        argv_(args.begin() + static_cast<std::ptrdiff_t>(word), args.end()) {}

  std::optional<GuardedExpansion> expand() {
    std::optional<std::string> value = lookUp(argv_.front());
    if (!value) return std::nullopt;
    auto commands = git::commandsBeforeAliases(lookupRunner());
    if (!commands) return std::nullopt;
    const auto runsBeforeAlias = [&](const std::string& word) {
      return git::isBuiltinCommand(word) || std::find(commands->begin(), commands->end(), word) != commands->end();
    };
    if (runsBeforeAlias(argv_.front())) return std::nullopt;
    std::set<std::string> seen;
    while (true) {
      const std::string name = argv_.front();
      seen.insert(name);
      if (!expandOnce(name, *value)) return std::nullopt;
      const std::string& next = argv_.front();
      if (isGuarded(next)) return finish();
      if (runsBeforeAlias(next) || seen.count(next) > 0) return std::nullopt;
      value = lookUp(next);
      if (!value) return std::nullopt;
    }
  }

 private:
  // Reads with every option met so far: an alias's own -c can define the next alias.
  git::Runner lookupRunner() const {
    std::vector<std::string> options = leading_;
    options.insert(options.end(), aliasLeading_.begin(), aliasLeading_.end());
    return options.empty() ? runner_ : runner_.WithLeadingOptions(options);
  }
  std::optional<std::string> lookUp(const std::string& name) const { return git::lookUpAlias(lookupRunner(), name); }

  // Replaces argv's first word by the alias's value; false where git would not run it.
  bool expandOnce(const std::string& name, const std::string& value) {
    if (argv_.size() > 1 && argv_[1] == "-h") notes_.push_back(fmt::format("'{}' is aliased to '{}'", name, value));
    if (value.starts_with("!")) return false;
    auto words = git::splitAliasValue(value);
    if (!words || !takeAliasOptions(*words, aliasLeading_)) return false;
    if (words->empty() || words->front() == name) return false;
    words->insert(words->end(), argv_.begin() + 1, argv_.end());
    argv_ = std::move(*words);
    return true;
  }

  GuardedExpansion finish() {
    GuardedExpansion expansion;
    expansion.args = leading_;
    expansion.args.insert(expansion.args.end(), aliasLeading_.begin(), aliasLeading_.end());
    expansion.args.insert(expansion.args.end(), argv_.begin(), argv_.end());
    expansion.notes = std::move(notes_);
    return expansion;
  }

  const git::Runner& runner_;
  std::vector<std::string> leading_;
  std::vector<std::string> aliasLeading_;
  std::vector<std::string> argv_;
  std::vector<std::string> notes_;
};

}  // namespace

std::optional<GuardedExpansion> expandGuardedAlias(const git::Runner& runner, const std::vector<std::string>& args) {
  const std::optional<size_t> word = cli::gitCommandWordIndex(args);
  if (!word || git::isBuiltinCommand(args[*word])) return std::nullopt;
  return Expander(runner, args, *word).expand();
}

}  // namespace qel::cmd
