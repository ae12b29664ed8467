// Error values: a message, an optional wrapped cause, an identity for sentinel errors and,
// for a child process that failed, its exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace qel::base {

// The identity of a sentinel error. Define one per sentinel with static storage; errors
// made from it compare equal through any depth of wrapping.
struct ErrorIdentity {
  const char* message;
};

class Error {
 public:
  enum class Kind { Plain, Exit, Start };

  Error() : Error(std::string()) {}
  explicit Error(std::string message);
  // An error carrying a sentinel's identity and message.
  explicit Error(const ErrorIdentity& identity);

  // The report of a child that ended with a non-zero status: "exit status N".
  static Error exitStatus(int status);
  // A child that ended without a known status (killed by a signal): carries -1.
  static Error exitUnknown(std::string message);
  // A child killed by a signal: carries 128 + the signal, as a shell reports it.
  static Error exitSignal(int signal, std::string message);
  // A child that could not be started.
  static Error startFailure(std::string message);

  // The same child-exit report carrying what the child wrote to its error stream, for a
  // run whose output the tool captured: when that failure ends the tool, the user sees the
  // child's own words. Other errors are returned unchanged.
  Error withChildWords(std::string words) const;
  // The words of the innermost child-exit report this error is or wraps, if it has any.
  std::optional<std::string> childWords() const;

  // The same error carrying a line that tells the user what to do about it (printed after
  // the error's own report); the message is unchanged.
  Error withHint(std::string hint) const;
  // The hint of the outermost error in the chain that has one: the layer that knows most
  // about the situation speaks last.
  std::optional<std::string> hint() const;

  // The same error as a command's own outcome: the parser adds no report or usage of its
  // own, and the entry ends the process by the exit rule (a child's status, or a fatal
  // line with the message). Set where a handler gives its result up.
  Error asOutcome() const;
  bool isOutcome() const { return node_->outcome; }

  // A new error whose message reads "context: <this message>".
  Error wrap(std::string context) const;

  const std::string& message() const { return node_->message; }
  std::optional<Error> cause() const {
    return node_->cause ? std::optional<Error>(Error(node_->cause)) : std::nullopt;
  }
  Kind kind() const { return node_->kind; }

  // True when this error or any error it wraps carries the sentinel's identity.
  bool is(const ErrorIdentity& identity) const;
  // The exit status of the innermost child-exit report this error is or wraps.
  std::optional<int> exitCode() const;
  // The signal that killed the child of the innermost child-exit report, if one did.
  std::optional<int> killedBy() const;
  // True when this error is or wraps the report of a child that could not be started.
  bool isStartFailure() const;

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
    const ErrorIdentity* identity = nullptr;
    Kind kind = Kind::Plain;
    int status = 0;
    int signal = 0;
    std::optional<std::string> words{};
    std::optional<std::string> hint{};
    bool outcome = false;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

template <class T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(Error error) { return tl::unexpected<Error>(std::move(error)); }
inline tl::unexpected<Error> fail(std::string message) {
  return tl::unexpected<Error>(Error(std::move(message)));
}
inline Status ok() { return {}; }
// A handler's result as its command's own outcome (Error::asOutcome).
inline Status outcome(Status status) {
  if (status) return status;
  return fail(status.error().asOutcome());
}

}  // namespace qel::base

// Pass an error up without ceremony: TRY(expr) for a Status or Result whose value is not
// needed, TRY_ASSIGN(var, expr) to bind the value.
#define QEL_CONCAT_INNER(a, b) a##b
#define QEL_CONCAT(a, b) QEL_CONCAT_INNER(a, b)
#define TRY(expr)                                                   \
  do {                                                              \
    auto&& qel_try_result_ = (expr);                                \
    if (!qel_try_result_) return ::qel::base::fail(qel_try_result_.error()); \
  } while (0)
#define TRY_ASSIGN(var, expr)                                                          \
  auto QEL_CONCAT(qel_try_, __LINE__) = (expr);                                        \
  if (!QEL_CONCAT(qel_try_, __LINE__)) return ::qel::base::fail(QEL_CONCAT(qel_try_, __LINE__).error()); \
  var = std::move(*QEL_CONCAT(qel_try_, __LINE__))
