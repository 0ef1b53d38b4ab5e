#include "qv/timer/delay.h"

#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace qv::timer {

asio::awaitable<void> delay_for(std::chrono::steady_clock::duration duration) {
  // The coroutine's own cancellation reaches the timer through use_awaitable.
  co_await delay_for(co_await asio::this_coro::executor, duration, asio::use_awaitable);
}

}  // namespace qv::timer
