// Help and usage texts of the command tree, and the commands a mistyped word may mean.
#include "cli/help.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace qel::cli {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Two columns, the right one starting at the same place on every line.
std::string table(const Rows& rows) {
  // Widths count bytes, and a row without a right column still widens the table.
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string text;
  for (const auto& [left, right] : rows) {
    // A row with nothing on the right gets no padding, so its line carries no trailing spaces.
    if (right.empty()) {
      text += fmt::format("  {}\n", left);
    } else {
      // The inner braces take the width from the next argument: with "push" and "commit" the width
      // is 6, so both right columns start after 2 + 6 + 3 = 11 characters.
      text += fmt::format("  {:<{}}   {}\n", left, width, right);
    }
  }
  return text;
}

std::string flagLeft(const Flag& flag) {
  // A Shorthand of 0 means none; four spaces then stand in for "-a, " so that the long names line
  // up.
  std::string left = flag.Shorthand ? fmt::format("-{}, --{}", flag.Shorthand, flag.Name)
                                    : fmt::format("    --{}", flag.Name);
  if (!flag.IsBool) left += " string";
  return left;
}

std::string flagRight(const Flag& flag) {
  // A default is shown only when it tells something: a boolean's "false" and an empty string are
  // left out.
  bool showDefault = flag.IsBool ? flag.Default == "true" : !flag.Default.empty();
  if (!showDefault) return flag.Help;
  return flag.IsBool ? fmt::format("{} (default true)", flag.Help)
                     : fmt::format("{} (default \"{}\")", flag.Help, flag.Default);
}

std::string flagsSection(const FlagSet& flags) {
  std::vector<const Flag*> sorted;
  for (const Flag& flag : flags.all()) sorted.push_back(&flag);
  // Sorts pointers, so the flag set keeps its own order and no flag is copied.
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->Name < b->Name; });
  Rows rows;
  for (const Flag* flag : sorted) rows.emplace_back(flagLeft(*flag), flagRight(*flag));
  return "\nFlags:\n" + table(rows);
}

std::string usageLines(const CommandNode& command) {
  std::string lines;
  // A node with sub-commands but no Run gets only the "[command]" line, and a runnable one with
  // sub-commands gets both. A leaf gets this line even without Run, so the usage is never empty.
  if (command.Run || !command.hasCommands()) {
    std::string line = command.parent() ? command.parent()->path() + " " + command.Use : command.Use;
    if (!command.Unparsed) line += " [flags]";
    lines += "  " + line + "\n";
  }
  if (command.hasCommands()) lines += "  " + command.path() + " [command]\n";
  return lines;
}

}  // namespace

std::string usageText(const CommandNode& command) {
  std::string text = "Usage:\n" + usageLines(command);
  if (!command.Aliases.empty()) {
    text += "\nAliases:\n  " + command.name();
    for (const auto& alias : command.Aliases) text += ", " + alias;
    text += "\n";
  }
  if (command.hasCommands()) {
    Rows rows;
    for (const auto& child : command.commands()) rows.emplace_back(child->name(), child->Short);
    text += "\nAvailable commands:\n" + table(rows);
  }
  if (!command.Unparsed) text += flagsSection(command.flags());
  return text;
}

std::string helpText(const CommandNode& command) {
  const std::string& about = command.Long.empty() ? command.Short : command.Long;
  if (about.empty()) return usageText(command);
  return about + "\n\n" + usageText(command);
}

void printHelp(const CommandNode& command, platform::OutputStream& out) { out.write(helpText(command)); }

// Cell j of row i is the distance between the first i letters of a and the first j of b. For
// "psuh" and "push", the swap at i = 3, j = 3 costs before[1] + 1 = 1, and the equal "h" keeps the
// result at 1.
size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table are enough: a swap looks two rows back.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  // Row 0: building j letters out of nothing takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t change = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      // The cheapest of dropping a letter of a, inserting one of b, or changing (or keeping) the
      // current one.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // Rotates the rows without copying: before becomes row i - 1 and previous row i, while current
    // holds old values that the next round overwrites.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  // The last rotation left the final row in previous; with an empty a it is still row 0, giving
  // b.size().
  return previous[b.size()];
}

std::vector<std::string> similarCommands(const CommandNode& root, std::string_view word) {
  // A short word is close to too much: "log" is no slip for "login".
  const size_t allowed = word.size() < 4 ? 1 : 2;
  std::vector<std::pair<size_t, std::string>> close;
  for (const auto& names : root.commandNames()) {
    for (const auto& name : names) {
      if (name == word) return {};
      size_t distance = editDistance(word, name);
      // The second test drops names that match only by replacing every letter, such as "a" for
      // "b". A close alias is listed under the command's first name.
      if (distance <= allowed && distance < name.size()) close.emplace_back(distance, names.front());
    }
  }
  // Stable, so equally close commands stay in the tree's order.
  std::stable_sort(close.begin(), close.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (auto& [distance, name] : close) {
    // Several names of one command can be close; the first kept is the closest.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

namespace {

std::unique_ptr<CommandNode> newHelpCommand(const CommandNode& root) {
  auto help = std::make_unique<CommandNode>("help [command]", "Help about any command");
  help->Long = fmt::format(
      "Help about any command: \"{} help\" followed by the names of a command and its\n"
      "sub-commands prints that command's description, usage and flags.",
      root.name());
  help->Run = [](Context& ctx) -> base::Status {
    // Starts at the root, so "help" alone prints the root's text; each further word is looked up
    // beneath the command found before it.
    const CommandNode* topic = &ctx.command.root();
    for (const auto& word : ctx.args) {
      topic = topic->findCommand(word);
      if (topic == nullptr) {
        return base::fail(fmt::format("unknown help topic \"{}\"", fmt::join(ctx.args, " ")));
      }
    }
    printHelp(*topic, ctx.out());
    return base::ok();
  };
  return help;
}

}  // namespace

void addHelpCommand(CommandNode& root) {
  if (root.answersAmongCommands("help")) return;
  // The maker holds root by reference, so the node must stay at its address for as long as the
  // maker can be called.
  root.addCommand({"help"}, [&root] { return newHelpCommand(root); });
}

}  // namespace qel::cli
