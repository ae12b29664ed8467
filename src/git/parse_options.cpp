// git's parse-options, read the way git 2.39 reads a command line: the long-option lookup
// (exact names first, then unambiguous prefixes, "--no-" negations, and options whose own
// name begins with "no-"), short clusters, and the typo check of a cluster that spells a
// long option with one dash.
#include "git/parse_options.hpp"

#include <fmt/format.h>

namespace qel::git {
namespace {

struct LongMatch {
  const OptionSpec* option = nullptr;
  bool unset = false;
  std::optional<std::string_view> attached;  // the text after "="
  bool ambiguous = false;
};

// One table entry against the typed name (without its dashes): an exact match, an
// abbreviation, or nothing. Mirrors git's lookup step by step, including the retry of an
// option named "no-..." under its positive name.
enum class EntryMatch { None, Exact, Abbreviation };

EntryMatch matchEntry(const OptionSpec& option, std::string_view arg, std::string_view typedName, bool& unset,
                      std::optional<std::string_view>& attached) {
  std::string_view longName = option.longName;
  bool typedNo = false;
  bool nameNo = false;
  while (true) {
    std::optional<std::string_view> rest;
    if (arg.starts_with(longName)) rest = arg.substr(longName.size());
    if (!rest) {
      bool abbreviated = false;
      if (longName.starts_with(typedName)) {
        abbreviated = true;
      } else if (!option.negatable) {
        return EntryMatch::None;
      } else if (std::string_view("no-").starts_with(arg)) {
        // "--n", "--no", "--no-": a negation of anything, abbreviated to nothing.
        typedNo = true;
        abbreviated = true;
      } else if (!arg.starts_with("no-")) {
        if (!longName.starts_with("no-")) return EntryMatch::None;
        longName.remove_prefix(3);
        nameNo = true;
        continue;
      } else {
        typedNo = true;
        const std::string_view negated = arg.substr(3);
        if (negated.starts_with(longName)) {
          rest = negated.substr(longName.size());
        } else if (longName.starts_with(negated)) {
          abbreviated = true;
        } else {
          return EntryMatch::None;
        }
      }
      if (abbreviated) {
        unset = typedNo != nameNo;
        const size_t equals = arg.find('=');
        attached = !typedNo && equals != std::string_view::npos ? std::optional(arg.substr(equals + 1)) : std::nullopt;
        return EntryMatch::Abbreviation;
      }
    }
    if (!rest->empty() && rest->front() != '=') return EntryMatch::None;
    unset = typedNo != nameNo;
    attached = rest->empty() ? std::nullopt : std::optional(rest->substr(1));
    return EntryMatch::Exact;
  }
}

LongMatch lookUpLong(std::span<const OptionSpec> table, std::string_view arg) {
  const std::string_view typedName = arg.substr(0, arg.find('='));
  LongMatch abbreviation;
  for (const OptionSpec& option : table) {
    if (option.longName.empty()) continue;
    bool unset = false;
    std::optional<std::string_view> attached;
    switch (matchEntry(option, arg, typedName, unset, attached)) {
      case EntryMatch::Exact:
        return LongMatch{&option, unset, attached, false};
      case EntryMatch::Abbreviation:
        if (abbreviation.option != nullptr) abbreviation.ambiguous = true;
        abbreviation.option = &option;
        abbreviation.unset = unset;
        // Only a positive abbreviation takes the value, and a later one keeps an earlier
        // one's: it does not matter once the name is ambiguous.
        if (attached) abbreviation.attached = attached;
        break;
      case EntryMatch::None:
        break;
    }
  }
  return abbreviation;
}

const OptionSpec* findShort(std::span<const OptionSpec> table, char letter) {
  for (const OptionSpec& option : table) {
    if (option.shortName != 0 && option.shortName == letter) return &option;
  }
  return nullptr;
}

// git's guard against "-amend" typed for "--amend": a cluster of three or more letters
// that begins a long option's name (or "no-") is refused as a likely typo.
bool looksLikeLongTypo(std::span<const OptionSpec> table, std::string_view cluster) {
  if (cluster.size() < 3) return false;
  if (cluster.starts_with("no-")) return true;
  for (const OptionSpec& option : table) {
    if (!option.longName.empty() && option.longName.starts_with(cluster)) return true;
  }
  return false;
}

class Reader {
 public:
  Reader(std::span<const OptionSpec> table, const std::vector<std::string>& args) : table_(table), args_(args) {}

  ParsedArgs read() {
    for (; next_ < args_.size() && !out_.refusal; ++next_) {
      const std::string_view arg = args_[next_];
      if (arg.size() < 2 || arg[0] != '-') {
        out_.operands.emplace_back(arg);
      } else if (args_.size() == 1 && (arg == "-h" || arg.starts_with("--git-completion-helper"))) {
        refuse("git answers with its usage or its option list");
      } else if (arg[1] != '-') {
        readCluster(arg.substr(1));
      } else if (arg == "--" || arg == "--end-of-options") {
        out_.endOfOptions = next_;
        out_.operands.insert(out_.operands.end(), args_.begin() + static_cast<std::ptrdiff_t>(next_) + 1,
                             args_.end());
        break;
      } else if (arg == "--help" || arg == "--help-all") {
        refuse("git answers with its usage");
      } else {
        readLong(arg.substr(2));
      }
    }
    return std::move(out_);
  }

 private:
  void refuse(std::string why) { out_.refusal = std::move(why); }

  // The value a short option or a long one written without "=" waits for.
  std::optional<std::string> nextArgument() {
    if (next_ + 1 >= args_.size()) return std::nullopt;
    return args_[++next_];
  }

  void readCluster(std::string_view cluster) {
    for (size_t at = 0; at < cluster.size() && !out_.refusal; ++at) {
      const OptionSpec* option = findShort(table_, cluster[at]);
      const std::string_view rest = cluster.substr(at + 1);
      if (option == nullptr) {
        refuse(fmt::format("unknown switch `{}'", cluster[at]));
        return;
      }
      // git checks only once the first letter left the rest of the cluster unread.
      if (at == 0 && option->value == ValueKind::None && !rest.empty() && looksLikeLongTypo(table_, cluster)) {
        refuse(fmt::format("did you mean `--{}` (with two dashes)?", cluster));
        return;
      }
      ParsedOption parsed{option, false, std::nullopt};
      if (option->value != ValueKind::None && !rest.empty()) {
        parsed.value = std::string(rest);
        out_.options.push_back(std::move(parsed));
        return;
      }
      if (option->value == ValueKind::Required) {
        parsed.value = nextArgument();
        if (!parsed.value) refuse(fmt::format("switch `{}' requires a value", cluster[at]));
      }
      out_.options.push_back(std::move(parsed));
    }
  }

  void readLong(std::string_view name) {
    const LongMatch match = lookUpLong(table_, name);
    if (match.ambiguous) return refuse(fmt::format("ambiguous option: {}", name));
    if (match.option == nullptr) return refuse(fmt::format("unknown option `{}'", name));
    const OptionSpec& option = *match.option;
    if (match.attached && (match.unset || option.value == ValueKind::None)) {
      return refuse(fmt::format("option `{}' takes no value", option.longName));
    }
    ParsedOption parsed{&option, match.unset, std::nullopt};
    if (match.attached) {
      parsed.value = std::string(*match.attached);
    } else if (!match.unset && option.value == ValueKind::Required) {
      parsed.value = nextArgument();
      if (!parsed.value) refuse(fmt::format("option `{}' requires a value", option.longName));
    }
    out_.options.push_back(std::move(parsed));
  }

  std::span<const OptionSpec> table_;
  const std::vector<std::string>& args_;
  size_t next_ = 0;
  ParsedArgs out_;
};

}  // namespace

ParsedArgs parseOptions(std::span<const OptionSpec> table, const std::vector<std::string>& args) {
  return Reader(table, args).read();
}

}  // namespace qel::git
