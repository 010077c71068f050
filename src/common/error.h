#pragma once
// The one error type of the program: a message with the chain of causes that led to it, and optionally a
// stable code that names what went wrong. Failures travel up as values (Result<T>) to the command boundary,
// which turns them into reply text, or into the code with that text when the error has a code.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pv {

// What went wrong, for the code that handles an error to branch on; the texts are for people and never compared.
// Only the kinds some caller tells apart have a name.
enum class ErrorKind {
  unspecified,
  not_found,            // a file or asset that is not there
  no_frames,            // a take or file that ended without a single video frame
  settings_unreadable,  // a settings file that cannot be read or parsed
};

class Error {
public:
  Error() = default;
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // Wraps this error in an outer context: "opening events.db" around "disk I/O error".
  [[nodiscard]] Error context(std::string outer) const& {
    Error wrapped;
    wrapped.code_ = code_;
    wrapped.kind_ = kind_;
    wrapped.chain_.reserve(chain_.size() + 1);
    wrapped.chain_.push_back(std::move(outer));
    wrapped.chain_.insert(wrapped.chain_.end(), chain_.begin(), chain_.end());
    return wrapped;
  }
  [[nodiscard]] Error context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }

  // A stable name of what went wrong ("folder_missing"), for code to branch on and for the page to say in the
  // user's language; the text stays for the log. Empty when none was given. A wrapping context keeps it.
  [[nodiscard]] const std::string& code() const { return code_; }
  [[nodiscard]] Error with_code(std::string code) && {
    code_ = std::move(code);
    return std::move(*this);
  }

  // The kind of the innermost error that named one; a wrapping context keeps it.
  [[nodiscard]] ErrorKind kind() const { return kind_; }
  [[nodiscard]] bool is(ErrorKind kind) const { return kind_ == kind; }
  [[nodiscard]] Error with_kind(ErrorKind kind) && {
    kind_ = kind;
    return std::move(*this);
  }

  // The outermost message alone.
  [[nodiscard]] const std::string& message() const {
    static const std::string empty;
    return chain_.empty() ? empty : chain_.front();
  }
  // The messages below the outermost one, outermost first.
  [[nodiscard]] std::vector<std::string> causes() const {
    return chain_.size() <= 1 ? std::vector<std::string>{} : std::vector<std::string>(chain_.begin() + 1, chain_.end());
  }
  // The whole chain as the user reads it: the messages joined by ": ".
  [[nodiscard]] std::string to_string() const {
    std::string out;
    for (size_t i = 0; i < chain_.size(); ++i) {
      if (i) out += ": ";
      out += chain_[i];
    }
    return out;
  }

  bool operator==(const Error&) const = default;

private:
  std::vector<std::string> chain_;
  std::string code_;
  ErrorKind kind_ = ErrorKind::unspecified;
};

// A value or an Error. Small on purpose: has_value/value/error and the pointer-like access.
template <class T>
class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T value_or(T fallback) const& { return has_value() ? value() : std::move(fallback); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  [[nodiscard]] bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace pv

// Evaluates a Result-returning expression and returns its error from the enclosing function on failure.
#define PV_CONCAT_INNER(a, b) a##b
#define PV_CONCAT(a, b) PV_CONCAT_INNER(a, b)
#define PV_TRY_STATUS(expr)                                        \
  do {                                                             \
    auto pv_try_result_ = (expr);                                  \
    if (!pv_try_result_) return std::move(pv_try_result_).error(); \
  } while (0)
#define PV_TRY_ASSIGN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                       \
  if (!tmp) return std::move(tmp).error(); \
  lhs = std::move(tmp).value()
// PV_TRY(auto x, compute()); declares x from the value, or returns the error.
#define PV_TRY(lhs, expr) PV_TRY_ASSIGN_IMPL(PV_CONCAT(pv_try_, __LINE__), lhs, expr)
