// File: qv/executor/inline.h
//
// An executor that runs each function at once on the thread that hands it
// over, whether it was dispatched or posted, while sockets and timers made
// with it belong to another executor's context (its reactor and threads).
// A coroutine on it goes on wherever its last step completed: on the thread
// that started it, on the pool thread whose job it awaited, on the reactor
// thread that read its data. That saves a hand-off per step to tasks whose
// steps are short and never block: each step runs where its input already is.
//
//   qv::executor::InlineExecutor ex(io.get_executor());
//   asio::co_spawn(ex, task(), asio::detached);  // runs task() here up to its first wait
//
// Only for such tasks: a step that blocks holds whatever thread resumed it,
// and a function posted to it runs before post() returns, so a caller that
// posts while holding a lock must not need that lock in the function.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/execution.hpp>
#include <asio/execution_context.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>

#include <type_traits>
#include <utility>

namespace qv::executor {

class InlineExecutor {
 public:
  // A template, so that copying this executor never asks whether it is one.
  template <class Executor,
            std::enable_if_t<!std::is_same_v<std::decay_t<Executor>, InlineExecutor>, int> = 0>
  explicit InlineExecutor(Executor&& context_of) noexcept
      : inner_(std::forward<Executor>(context_of)) {}

  asio::execution_context& query(asio::execution::context_t) const noexcept {
    return asio::query(inner_, asio::execution::context);
  }
  static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
    return asio::execution::blocking.always;
  }
  // Posting is asked for as "never blocks the caller": it runs here all the
  // same, which is what this executor is for.
  InlineExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }
  InlineExecutor require(asio::execution::blocking_t::possibly_t) const noexcept { return *this; }
  // Pending work keeps the other context's run() going, as its own tasks do.
  InlineExecutor require(asio::execution::outstanding_work_t::tracked_t) const noexcept {
    return InlineExecutor(asio::prefer(inner_, asio::execution::outstanding_work.tracked));
  }
  InlineExecutor require(asio::execution::outstanding_work_t::untracked_t) const noexcept {
    return InlineExecutor(asio::prefer(inner_, asio::execution::outstanding_work.untracked));
  }

  template <class F>
  void execute(F&& f) const {
    std::forward<F>(f)();
  }

  friend bool operator==(const InlineExecutor& a, const InlineExecutor& b) noexcept {
    return a.inner_ == b.inner_;
  }
  friend bool operator!=(const InlineExecutor& a, const InlineExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  asio::any_io_executor inner_;
};

}  // namespace qv::executor
