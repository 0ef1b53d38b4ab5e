#include "qv/executor/blocking.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

namespace qv::executor {
namespace {

TEST(RunBlockingNamed, RunsOffTheCallerAndResumesOnItsExecutor) {
  BlockingPool pool;
  asio::io_context io;
  std::thread::id io_thread = std::this_thread::get_id();
  std::thread::id job_thread;
  std::thread::id resumed_on;
  int result = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        result = co_await run_blocking_named<int>(pool, "test", [&] {
          job_thread = std::this_thread::get_id();
          return 42;
        });
        resumed_on = std::this_thread::get_id();
      },
      asio::detached);
  io.run();
  EXPECT_EQ(result, 42);
  EXPECT_NE(job_thread, io_thread);
  EXPECT_EQ(resumed_on, io_thread);
}

TEST(BlockingPool, RunsJobsAtOnceUpToItsLimitAndQueuesTheRest) {
  BlockingPool pool(3);
  std::latch all_started(3);
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i) {
    pool.spawn([&, go] {
      if (ran.fetch_add(1) < 3) all_started.count_down();
      go.wait();
    });
  }
  all_started.wait();  // three jobs block together: each has its own thread
  EXPECT_EQ(pool.thread_count(), 3u);
  release.set_value();
  // The destructor waits for the queued fourth job too.
}

}  // namespace
}  // namespace qv::executor
