#include "qv/executor/blocking.h"

#include <thread>

namespace qv::executor {
namespace {
thread_local bool pool_thread = false;
}  // namespace

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads == 0 ? 1 : max_threads), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  wake_.notify_all();
  done_.wait(lock, [this] { return threads_ == 0; });
}

void BlockingPool::spawn(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size()) {
      if (threads_ < max_threads_) {
        ++threads_;
        std::thread([this] { worker(); }).detach();
      }
      return;
    }
  }
  // Woken after the lock is free, the thread takes the job without waiting
  // for it.
  wake_.notify_one();
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mu_);
  return threads_;
}

bool BlockingPool::on_pool_thread() { return pool_thread; }

void BlockingPool::worker() {
  pool_thread = true;
  std::unique_lock lock(mu_);
  while (true) {
    if (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const bool woke =
        wake_.wait_for(lock, keep_alive_, [this] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (!woke) break;
  }
  --threads_;
  if (threads_ == 0) done_.notify_all();
}

}  // namespace qv::executor
