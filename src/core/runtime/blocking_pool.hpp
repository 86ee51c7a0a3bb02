#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/error.hpp"

namespace drev {

// Threads for work that blocks (file-system calls), kept apart from the
// workers that drive asynchronous operations. Threads start on demand, one
// per job that finds no idle thread, up to a limit; they live until the pool
// is destroyed, which finishes the queued jobs first.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues `job` (which must not throw); fails when no thread can be started
  // to run it.
  Result<void> submit(std::function<void()> job);

  std::size_t thread_count() const;

 private:
  void serve();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace drev
