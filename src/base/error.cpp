/*
 * Builds errors as immutable nodes held by shared pointers, so copies of an error are cheap and no
 * change shows through another copy. Wrapping puts a new node in front of the old one, and the
 * queries walk that chain from the outermost node inward. Exit nodes are made without a cause and
 * wrappers are Plain, so a chain holds at most one exit report, at its inner end.
 */
#include "base/error.hpp"

namespace qel::base {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(
          Node{std::move(message), nullptr, nullptr, Kind::Plain, 0, 0, std::nullopt, std::nullopt, false})) {}

Error::Error(const ErrorIdentity& identity)
    : node_(std::make_shared<const Node>(
          Node{identity.message, nullptr, &identity, Kind::Plain, 0, 0, std::nullopt, std::nullopt, false})) {}

Error Error::exitStatus(int status) {
  return Error(std::make_shared<const Node>(
      Node{"exit status " + std::to_string(status), nullptr, nullptr, Kind::Exit, status, 0, std::nullopt,
           std::nullopt, false}));
}

Error Error::exitUnknown(std::string message) {
  return Error(
      std::make_shared<const Node>(
          Node{std::move(message), nullptr, nullptr, Kind::Exit, -1, 0, std::nullopt, std::nullopt, false}));
}

Error Error::exitSignal(int signal, std::string message) {
  // Signal 9 gives status 137; the bare 9 is kept as well so that killedBy can report it.
  return Error(std::make_shared<const Node>(
      Node{std::move(message), nullptr, nullptr, Kind::Exit, 128 + signal, signal, std::nullopt, std::nullopt, false}));
}

Error Error::startFailure(std::string message) {
  return Error(
      std::make_shared<const Node>(
          Node{std::move(message), nullptr, nullptr, Kind::Start, 0, 0, std::nullopt, std::nullopt, false}));
}

// The wrapper starts with no identity, hint or outcome mark of its own. The chain queries still
// find the first two through the cause, but isOutcome reads just the outermost node, so wrapping
// loses the mark. Wrapping exit status 1 with "push" reads "push: exit status 1", and exitCode
// still gives 1.
Error Error::wrap(std::string context) const {
  std::string message = std::move(context);
  message += ": ";
  message += node_->message;
  return Error(std::make_shared<const Node>(
      Node{std::move(message), node_, nullptr, Kind::Plain, 0, 0, std::nullopt, std::nullopt, false}));
}

bool Error::is(const ErrorIdentity& identity) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    // Compares addresses, not text: two identities with equal messages stay distinct.
    if (n->identity == &identity) return true;
  }
  return false;
}

std::optional<int> Error::exitCode() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n->kind == Kind::Exit) return n->status;
  }
  return std::nullopt;
}

Error Error::withChildWords(std::string words) const {
  // Looks at the outermost node alone, so the words have to be attached before the error is
  // wrapped.
  if (node_->kind != Kind::Exit) return *this;
  Node copy = *node_;
  copy.words = std::move(words);
  return Error(std::make_shared<const Node>(std::move(copy)));
}

std::optional<std::string> Error::childWords() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n->kind == Kind::Exit) return n->words;
  }
  return std::nullopt;
}

Error Error::withHint(std::string hint) const {
  // The copy keeps the same cause pointer, so the rest of the chain is shared and not duplicated.
  Node copy = *node_;
  copy.hint = std::move(hint);
  return Error(std::make_shared<const Node>(std::move(copy)));
}

Error Error::asOutcome() const {
  Node copy = *node_;
  copy.outcome = true;
  return Error(std::make_shared<const Node>(std::move(copy)));
}

std::optional<std::string> Error::hint() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n->hint) return n->hint;
  }
  return std::nullopt;
}

std::optional<int> Error::killedBy() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    // A stored signal of 0 means the child was not reported as killed, which includes exits made
    // by exitUnknown.
    if (n->kind == Kind::Exit) return n->signal != 0 ? std::optional<int>(n->signal) : std::nullopt;
  }
  return std::nullopt;
}

bool Error::isStartFailure() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n->kind == Kind::Start) return true;
  }
  return false;
}

}  // namespace qel::base
