/*
 * Builds the tree of commands and finds commands in it by name. A child is held either as a
 * finished node or as its names with a maker; lookups compare the names and made() builds the node
 * on first need, after which the node's own name and aliases are used. Parents own their children,
 * and children point back to the parent, which is how root() and path() climb the tree.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

namespace qel::cli {
namespace {

// A negative max means no upper limit. message is a plain function pointer, so the lambdas passed
// in must capture nothing and get the bounds as arguments.
ArgsValidator countCheck(int min, int max, std::string (*message)(int min, int max, size_t got)) {
  return [=](const std::vector<std::string>& args) -> base::Status {
    auto got = static_cast<long long>(args.size());
    if (got < min || (max >= 0 && got > max)) return base::fail(message(min, max, args.size()));
    return base::ok();
  };
}

}  // namespace

ArgsValidator NoArgs() { return ExactArgs(0); }

ArgsValidator ArbitraryArgs() {
  return [](const std::vector<std::string>&) { return base::ok(); };
}

ArgsValidator ExactArgs(int n) {
  return countCheck(n, n, [](int min, int, size_t got) {
    return fmt::format("accepts {} arg(s), received {}", min, got);
  });
}

ArgsValidator MinimumNArgs(int n) {
  return countCheck(n, -1, [](int min, int, size_t got) {
    return fmt::format("requires at least {} arg(s), only received {}", min, got);
  });
}

CommandNode::CommandNode(std::string use, std::string shortText) : Use(std::move(use)), Short(std::move(shortText)) {
  flags_.addBool("help", 'h', false, "help for " + name());
}

// Without a blank find returns npos and substr takes the whole of Use.
std::string CommandNode::name() const { return Use.substr(0, Use.find(' ')); }

std::string CommandNode::path() const { return parent_ ? parent_->path() + " " + name() : name(); }

bool CommandNode::answersTo(std::string_view word) const {
  return name() == word || std::find(Aliases.begin(), Aliases.end(), word) != Aliases.end();
}

const CommandNode& CommandNode::root() const { return parent_ ? parent_->root() : *this; }

CommandNode& CommandNode::root() { return parent_ ? parent_->root() : *this; }

CommandNode& CommandNode::addCommand(std::unique_ptr<CommandNode> child) {
  child->parent_ = this;
  // The vector may move its entries as it grows, but each node stays at its own heap address, so
  // returned references and parent pointers hold.
  children_.push_back(Child{{}, {}, std::move(child)});
  return *children_.back().made;
}

void CommandNode::addCommand(std::vector<std::string> names, Maker make) {
  children_.push_back(Child{std::move(names), std::move(make), nullptr});
}

CommandNode* CommandNode::made(Child& child) const {
  // A child is built once and then reused. Its maker must not add commands to this same node:
  // children_ could then grow and leave child dangling.
  if (!child.made) {
    child.made = child.make();
    // The names a command is registered under are the names it answers to.
    assert(child.made->answersTo(child.names.front()));
    child.made->parent_ = const_cast<CommandNode*>(this);
    child.make = nullptr;
  }
  return child.made.get();
}

std::vector<CommandNode*> CommandNode::commands() const {
  std::vector<CommandNode*> all;
  all.reserve(children_.size());
  for (Child& child : children_) all.push_back(made(child));
  return all;
}

CommandNode& CommandNode::addCommand(std::string use, std::string shortText) {
  return addCommand(std::make_unique<CommandNode>(std::move(use), std::move(shortText)));
}

std::vector<std::vector<std::string>> CommandNode::commandNames() const {
  std::vector<std::vector<std::string>> all;
  all.reserve(children_.size());
  for (const Child& child : children_) {
    if (!child.made) {
      all.push_back(child.names);
      continue;
    }
    // Read from the node itself, because Use and Aliases are public and may have changed since it
    // was made.
    std::vector<std::string> names = {child.made->name()};
    names.insert(names.end(), child.made->Aliases.begin(), child.made->Aliases.end());
    all.push_back(std::move(names));
  }
  return all;
}

bool CommandNode::answersAmongCommands(std::string_view word) const {
  // Asked at every start (whether help and completion are taken): no list is built.
  return std::any_of(children_.begin(), children_.end(), [word](const Child& child) {
    if (child.made) return child.made->answersTo(word);
    return std::find(child.names.begin(), child.names.end(), word) != child.names.end();
  });
}

CommandNode* CommandNode::findCommand(std::string_view word) const {
  for (Child& child : children_) {
    if (child.made) {
      if (child.made->answersTo(word)) return child.made.get();
    } else if (std::find(child.names.begin(), child.names.end(), word) != child.names.end()) {
      // Only the matching child is built; those passed over stay unmade.
      return made(child);
    }
  }
  return nullptr;
}

}  // namespace qel::cli
