// File: qv/executor/blocking.h
//
// A pool for blocking work (pipe I/O that may wait on a user for minutes),
// kept apart from the threads that run asynchronous tasks, and the awaitable
// that runs one job there and resumes the caller on its own executor.
//
//   qv::executor::BlockingPool pool;
//   asio::awaitable<int> task() {
//     int n = co_await qv::executor::run_blocking_named<int>(
//         pool, "mcp-ipc-send", [] { return blocking_read(); });
//   }
//
// The pool starts a thread only when every thread it has is busy (up to
// `max_threads`; beyond that jobs wait in order) and lets an idle thread end
// after `keep_alive`. Destroying the pool waits for the jobs that run.
#pragma once

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace qv::executor {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 64,
                        std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void spawn(std::function<void()> job);

  // Whether the calling thread is one of some pool's: a thread that may block.
  static bool on_pool_thread();

  std::size_t thread_count() const;

 private:
  void worker();

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Runs `job` (a callable returning R) on `pool` and resumes the awaiting
// coroutine on its executor with the job's result. A coroutine already on a
// pool's thread (see inline.h) runs the job there: a hand-off would only add
// a wake-up. `name` labels the job for diagnostics. The job itself ends on
// its thread after the coroutine's step that follows it when the coroutine's
// executor runs that step at once (inline.h): what it keeps outlasts the step.
// Not itself a coroutine: the job goes straight into the pool's closure.
template <class R, class Job>
asio::awaitable<R> run_blocking_named(BlockingPool& pool, std::string_view name, Job job) {
  (void)name;
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
      [&pool](auto handler, Job job) {
        using Handler = decltype(handler);
        if (BlockingPool::on_pool_thread()) {
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor,
                     [h = std::move(handler), r = job()]() mutable { std::move(h)(std::move(r)); });
          return;
        }
        auto h = std::make_shared<Handler>(std::move(handler));
        auto j = std::make_shared<Job>(std::move(job));
        pool.spawn([h, j]() {
          auto executor = asio::get_associated_executor(*h);
          asio::post(executor, [h, r = (*j)()]() mutable { std::move (*h)(std::move(r)); });
        });
      },
      asio::use_awaitable, std::move(job));
}

}  // namespace qv::executor
