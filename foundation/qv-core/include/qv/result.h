// File: qv/result.h
//
// Errors are values. Every fallible operation returns `qv::Result<T, E>`,
// where `E` is the calling component's own error type. A dropped result is a
// compile error under -Werror (the class is [[nodiscard]]; tl::expected 1.0 is
// not).
//
// Conventions for a component error:
//   enum class FooErrorKind { kBadInput, kIo };
//   std::string_view to_text(FooErrorKind);   // one exhaustive switch, no default
//   std::string_view debug_name(FooErrorKind); // the debug form's variant name
//
// Propagation, adding context on the way up:
//   QV_TRY(write_all(fd, bytes));
//   QV_TRY_MAP(write_all(fd, bytes), [](IoError e) { return MyError::io(e); });
//   QV_ASSIGN_OR_RETURN(auto frame, decoder.next());
//   QV_ASSIGN_OR_RETURN_MAP(auto v, parse(text), to_my_error);
#pragma once

#include <tl/expected.hpp>

#include <utility>

namespace qv {

template <class T, class E>
class [[nodiscard]] Result : public tl::expected<T, E> {
 public:
  using tl::expected<T, E>::expected;
  using Base = tl::expected<T, E>;
  Result(const Base& b) : Base(b) {}        // NOLINT: implicit by design
  Result(Base&& b) : Base(std::move(b)) {}  // NOLINT
};

template <class E>
auto Err(E&& e) {
  return tl::make_unexpected(std::forward<E>(e));
}

// A Result with no value.
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};
template <class E>
using Status = Result<void, E>;

}  // namespace qv

#define QV_CONCAT_INNER_(a, b) a##b
#define QV_CONCAT_(a, b) QV_CONCAT_INNER_(a, b)

// Returns the error of `expr` from the enclosing function.
#define QV_TRY(expr)                                                   \
  do {                                                                 \
    auto&& qv_try_result_ = (expr);                                    \
    if (!qv_try_result_.has_value())                                   \
      return ::tl::make_unexpected(std::move(qv_try_result_).error()); \
  } while (0)

// Returns `adapter(error)` from the enclosing function when `expr` failed.
#define QV_TRY_MAP(expr, adapter)                                                 \
  do {                                                                            \
    auto&& qv_try_result_ = (expr);                                               \
    if (!qv_try_result_.has_value())                                              \
      return ::tl::make_unexpected((adapter)(std::move(qv_try_result_).error())); \
  } while (0)

// The value is taken unchecked (operator*): it was checked just above, and
// value()'s own check and throw would be a call on every step.
#define QV_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr, adapter)                               \
  auto tmp = (expr);                                                                     \
  if (!tmp.has_value()) return ::tl::make_unexpected((adapter)(std::move(tmp).error())); \
  lhs = *std::move(tmp)

#define QV_IDENTITY_ADAPTER_ [](auto&& e) { return std::forward<decltype(e)>(e); }

// Declares or assigns `lhs` from the value of `expr`, or returns its error.
#define QV_ASSIGN_OR_RETURN(lhs, expr) \
  QV_ASSIGN_OR_RETURN_IMPL_(QV_CONCAT_(qv_aor_, __LINE__), lhs, expr, QV_IDENTITY_ADAPTER_)

#define QV_ASSIGN_OR_RETURN_MAP(lhs, expr, adapter) \
  QV_ASSIGN_OR_RETURN_IMPL_(QV_CONCAT_(qv_aor_, __LINE__), lhs, expr, adapter)
