#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <memory>
#include <optional>

#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/task.hpp"

namespace drev {

// The executor behind asynchronous operations: a pool of worker threads and a
// pool for blocking work. An operation is driven to completion on the thread
// that asks for it (`block_on`); only its blocking steps leave that thread.
class Runtime {
 public:
  static constexpr std::size_t kMaxBlockingThreads = 64;

  // Starts the worker threads; fails when the system refuses threads.
  static Result<std::unique_ptr<Runtime>> create();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool::executor_type workers() { return workers_.get_executor(); }
  BlockingPool& blocking_pool() { return blocking_; }

  // The runtime that drives the execution context `context`, or null.
  static Runtime* of(asio::execution_context& context);

  // True while this thread is inside `block_on`.
  static bool is_blocking_on_this_thread();

  // Whether a call made while this thread already blocks on an operation may
  // block too. Manager operations refuse it: the outer operation may hold
  // what the inner one waits for. Plain file operations hold nothing and
  // may nest.
  enum class Nesting { Refused, Allowed };

  // Runs `operation` on the calling thread until it completes. An exception
  // thrown by the operation propagates to the caller.
  template <class T>
  Result<T> block_on(Task<T> operation, Nesting nesting = Nesting::Refused);

 private:
  explicit Runtime(unsigned worker_threads);
  void link(asio::execution_context& context);

  // Member order matters: workers stop (and join) before the blocking pool.
  BlockingPool blocking_;
  asio::thread_pool workers_;
};

// The process-wide runtime, created by the first call (exactly once, even
// when threads race) and kept until the process ends.
Result<Runtime*> shared_runtime();

namespace runtime_detail {

// Marks the calling thread as blocked on an operation for its lifetime; an
// inner scope leaves the mark of the outer one in place.
class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

 private:
  bool outer_;
};

Error nested_blocking_error();
Error abandoned_operation_error();

template <class T>
asio::awaitable<void> store_outcome(Task<T> operation, std::optional<Result<T>>& outcome) {
  outcome.emplace(co_await std::move(operation));
}

}  // namespace runtime_detail

template <class T>
Result<T> Runtime::block_on(Task<T> operation, Nesting nesting) {
  if (nesting == Nesting::Refused && is_blocking_on_this_thread()) {
    return fail(runtime_detail::nested_blocking_error());
  }
  runtime_detail::BlockingScope scope;
  asio::io_context driver(1);
  link(driver);
  std::optional<Result<T>> outcome;
  std::exception_ptr thrown;
  asio::co_spawn(driver, runtime_detail::store_outcome(std::move(operation), outcome),
                 [&thrown](std::exception_ptr e) { thrown = e; });
  driver.run();
  if (thrown) std::rethrow_exception(thrown);
  if (!outcome) return fail(runtime_detail::abandoned_operation_error());
  return std::move(*outcome);
}

}  // namespace drev
