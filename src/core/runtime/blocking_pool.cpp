/*
 * Runs jobs on threads started on demand and kept until the pool is destroyed, with all state
 * under one mutex. submit queues a job, and starts a thread when queued jobs outnumber idle
 * threads and the limit allows. Each thread in serve takes jobs from the front of the queue and
 * runs them with the lock released. The destructor sets stopping and wakes every thread, then
 * joins them.
 */
#include "core/runtime/blocking_pool.hpp"

#include <system_error>

#include "core/base/text.hpp"

namespace drev {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

Result<void> BlockingPool::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return fail("The blocking pool is shutting down");
  jobs_.push_back(std::move(job));
  // With two idle threads, a third queued job starts a new thread, up to max_threads_.
  if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error& e) {
      // Without any thread the job would never run; with some, it waits its turn.
      if (threads_.empty()) {
        jobs_.pop_back();
        return fail(cat("Failed to start a blocking thread: ", e.what()));
      }
    }
  }
  wake_.notify_one();
  return {};
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void BlockingPool::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    // The wait ends only on stopping or a non-empty queue, so queued jobs still run after stopping
    // is set.
    if (jobs_.empty()) return;  // stopping, nothing left to do
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace drev
