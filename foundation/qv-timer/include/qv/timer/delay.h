// File: qv/timer/delay.h
//
// A timed wait that suspends the calling task, never its thread: the wait is
// a timer of the executor's context, so the context's other tasks and
// handlers run meanwhile.
//
//   co_await qv::timer::delay_for(std::chrono::milliseconds(50));   // in a coroutine
//
//   qv::timer::delay_for(executor, std::chrono::milliseconds(50),   // with a callback
//                        asio::bind_cancellation_slot(signal.slot(), [](std::error_code ec) {
//                          // ec: none once the time has passed, operation_aborted when cancelled
//                        }));
//
// Cancelling the waiting task cancels the timer: a coroutine cancelled through
// its co_spawn slot ends at the wait (the awaited wait throws
// operation_aborted), and a callback bound to a cancellation slot is called
// at once with operation_aborted when the slot's signal is emitted (terminal,
// partial or total). The wait itself never fails.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/compose.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <system_error>

namespace qv::timer {

namespace internal {

// One wait: the timer lives as long as the operation.
struct DelayOp {
  std::unique_ptr<asio::steady_timer> timer;

  template <class Self>
  void operator()(Self& self) {
    asio::steady_timer& waiting = *timer;
    waiting.async_wait(std::move(self));
  }
  template <class Self>
  void operator()(Self& self, std::error_code ec) {
    timer.reset();
    self.complete(ec);
  }
};

}  // namespace internal

// Completes once `duration` has passed on a timer of `executor`'s context,
// with no error, or with asio::error::operation_aborted when the token's
// cancellation slot is signalled first.
template <class CompletionToken>
auto delay_for(const asio::any_io_executor& executor, std::chrono::steady_clock::duration duration,
               CompletionToken&& token) {
  return asio::async_compose<CompletionToken, void(std::error_code)>(
      internal::DelayOp{std::make_unique<asio::steady_timer>(executor, duration)}, token, executor);
}

// The calling coroutine waits for `duration` on its executor's timer.
asio::awaitable<void> delay_for(std::chrono::steady_clock::duration duration);

}  // namespace qv::timer
