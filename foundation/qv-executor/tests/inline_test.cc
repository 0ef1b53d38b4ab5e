#include "qv/executor/inline.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <thread>

#include "qv/executor/blocking.h"

namespace qv::executor {
namespace {

// A task starts on the thread that spawns it, goes on on the pool thread that
// ran its job (which runs its next job too), and after a timer on the thread
// that runs the context; the context's run() lasts as long as the task,
// wherever it is.
TEST(InlineExecutor, EachStepRunsOnTheThreadThatCompletedTheOneBefore) {
  BlockingPool pool;
  asio::io_context io;
  const std::thread::id spawner = std::this_thread::get_id();
  std::thread::id started_on, job_thread, after_job, next_job_thread, after_timer, completed_on;
  asio::co_spawn(
      InlineExecutor(io.get_executor()),
      [&]() -> asio::awaitable<int> {
        started_on = std::this_thread::get_id();
        auto job = run_blocking_named<int>(pool, "test", [&] {
          // Still in the pool when the context starts running: only the
          // task's pending work keeps run() from returning at once.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          job_thread = std::this_thread::get_id();
          return 7;
        });
        const int got = co_await std::move(job);
        after_job = std::this_thread::get_id();
        // Already on a thread that may block: the next job runs right here.
        auto next = run_blocking_named<int>(pool, "test", [&] {
          next_job_thread = std::this_thread::get_id();
          return 0;
        });
        co_await std::move(next);
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
        auto wait = timer.async_wait(asio::use_awaitable);
        co_await std::move(wait);
        after_timer = std::this_thread::get_id();
        co_return got;
      },
      [&](std::exception_ptr e, int got) {
        EXPECT_FALSE(e);
        EXPECT_EQ(got, 7);
        completed_on = std::this_thread::get_id();
      });
  EXPECT_EQ(started_on, spawner);  // before co_spawn returned
  std::thread::id runner;
  std::thread run([&] {
    runner = std::this_thread::get_id();
    io.run();
  });
  run.join();
  EXPECT_NE(job_thread, std::thread::id());
  EXPECT_NE(job_thread, spawner);
  EXPECT_EQ(after_job, job_thread);
  EXPECT_EQ(next_job_thread, job_thread);
  EXPECT_EQ(after_timer, runner);
  EXPECT_EQ(completed_on, runner);
}

}  // namespace
}  // namespace qv::executor
