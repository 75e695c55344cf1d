// Errors as values. Portable code returns `Result<T>` (a value or an `Error`) instead of throwing;
// the command boundary turns an `Error` into the `{code, message}` answer that pages receive.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorvia {

// The error every native service reports: a fixed machine code and a finished sentence for staff.
struct Error {
  std::string code;
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

// A plain-text refusal from the bridge itself: the command never ran (unknown command, not
// permitted, an argument missing or of the wrong shape). Pages see it as a rejection that is not
// a `{code, message}` object.
struct Rejection {
  std::string text;

  friend bool operator==(const Rejection&, const Rejection&) = default;
};

// Value-or-error with a [[nodiscard]] contract, after absl::StatusOr / ErrorOr.
template <typename T, typename E = Error>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Result of an operation with no value of its own.
struct Unit {
  friend bool operator==(const Unit&, const Unit&) = default;
};

template <typename T>
using Result = Expected<T, Error>;
using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }

}  // namespace quorvia

// Early return of the error of an Expected; otherwise evaluates to nothing.
#define QUORVIA_TRY_STATUS(expr)                              \
  do {                                                        \
    auto quorvia_try_result_ = (expr);                        \
    if (!quorvia_try_result_.ok()) return std::move(quorvia_try_result_).error(); \
  } while (0)

#define QUORVIA_CONCAT_INNER_(a, b) a##b
#define QUORVIA_CONCAT_(a, b) QUORVIA_CONCAT_INNER_(a, b)

// `QUORVIA_ASSIGN_OR_RETURN(auto x, f());` binds the value of f() or returns its error.
#define QUORVIA_ASSIGN_OR_RETURN(lhs, expr) \
  QUORVIA_ASSIGN_OR_RETURN_IMPL_(QUORVIA_CONCAT_(quorvia_try_, __LINE__), lhs, expr)
#define QUORVIA_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                                   \
  if (!tmp.ok()) return std::move(tmp).error();        \
  lhs = std::move(tmp).value()
