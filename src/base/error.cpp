#include "base/error.hpp"

namespace qel::base {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr, nullptr, Kind::Plain, 0})) {}

Error::Error(const ErrorIdentity& identity)
    : node_(std::make_shared<const Node>(Node{identity.message, nullptr, &identity, Kind::Plain, 0})) {}

Error Error::exitStatus(int status) {
  return Error(std::make_shared<const Node>(
      Node{"exit status " + std::to_string(status), nullptr, nullptr, Kind::Exit, status}));
}

Error Error::exitUnknown(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), nullptr, nullptr, Kind::Exit, -1}));
}

Error Error::startFailure(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), nullptr, nullptr, Kind::Start, 0}));
}

Error Error::wrap(std::string context) const {
  std::string message = std::move(context);
  message += ": ";
  message += node_->message;
  return Error(std::make_shared<const Node>(Node{std::move(message), node_, nullptr, Kind::Plain, 0}));
}

bool Error::is(const ErrorIdentity& identity) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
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

bool Error::isStartFailure() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n->kind == Kind::Start) return true;
  }
  return false;
}

}  // namespace qel::base
