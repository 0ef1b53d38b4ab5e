// File: qv/timer/delay.h
//
// A timed wait on the task runtime: completes after the given time, while the
// runtime's threads go on with other work. Cancelling the wait (through the
// completion handler's cancellation slot) cancels the timer, and the handler
// gets asio::error::operation_aborted.
//
//   co_await qv::timer::delay_for(executor, std::chrono::milliseconds(50), asio::use_awaitable);
//   qv::timer::delay_for(executor, 50ms, [](std::error_code ec) { ... });
#pragma once

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <system_error>

namespace qv::timer {

template <class CompletionToken>
auto delay_for(const asio::any_io_executor& executor, std::chrono::steady_clock::duration duration,
               CompletionToken&& token) {
  return asio::async_initiate<CompletionToken, void(std::error_code)>(
      [](auto handler, const asio::any_io_executor& ex, std::chrono::steady_clock::duration d) {
        auto timer = std::make_shared<asio::steady_timer>(ex, d);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto handler_executor = asio::get_associated_executor(handler, ex);
        asio::steady_timer& t = *timer;
        // The timer lives until the wait completes; the handler keeps its executor and slot.
        auto done = asio::bind_executor(
            handler_executor, [timer = std::move(timer), handler = std::move(handler)](
                                  std::error_code ec) mutable { std::move(handler)(ec); });
        if (slot.is_connected()) {
          t.async_wait(asio::bind_cancellation_slot(slot, std::move(done)));
        } else {
          t.async_wait(std::move(done));
        }
      },
      token, executor, duration);
}

}  // namespace qv::timer
