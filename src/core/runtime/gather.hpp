#pragma once

// Runs several operations side by side on the awaiting coroutine's executor
// and waits for all of them. Their blocking steps spread over the blocking
// pool; everything else stays on the executor's thread.

#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/runtime/task.hpp"

namespace drev {

namespace gather_detail {

template <class T>
struct State {
  State(asio::any_io_executor executor, size_t count)
      : outcomes(count), remaining(count), all_done(executor) {}
  std::vector<std::optional<Result<T>>> outcomes;
  std::exception_ptr first_exception;
  size_t remaining;
  // Waited on until the last operation cancels it.
  asio::steady_timer all_done;
};

// A plain coroutine, so that what it needs lives in its own frame.
template <class T>
asio::awaitable<void> store_outcome(std::shared_ptr<State<T>> state, size_t index,
                                    Task<T> operation) {
  state->outcomes[index].emplace(co_await std::move(operation));
}

}  // namespace gather_detail

// The outcome of each operation, in the order given. An exception that ends
// an operation (such as a Python error raised by a storage's `exists`) is
// thrown again once every operation has ended, as the operation alone would
// have thrown it.
template <class T>
asio::awaitable<std::vector<Result<T>>> gather(std::vector<Task<T>> operations) {
  auto executor = co_await asio::this_coro::executor;
  auto state = std::make_shared<gather_detail::State<T>>(executor, operations.size());
  state->all_done.expires_at(asio::steady_timer::time_point::max());
  for (size_t i = 0; i < operations.size(); ++i) {
    asio::co_spawn(executor, gather_detail::store_outcome(state, i, std::move(operations[i])),
                   [state](std::exception_ptr ended_by) {
                     // Handlers run one at a time on the executor's thread.
                     if (ended_by && !state->first_exception) state->first_exception = ended_by;
                     if (--state->remaining == 0) state->all_done.cancel();
                   });
  }
  if (state->remaining > 0) {
    asio::error_code cancelled;
    co_await state->all_done.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
  }
  if (state->first_exception) std::rethrow_exception(state->first_exception);
  std::vector<Result<T>> results;
  results.reserve(state->outcomes.size());
  for (auto& outcome : state->outcomes) {
    results.push_back(outcome ? std::move(*outcome) : fail("The operation ended unexpectedly"));
  }
  co_return results;
}

}  // namespace drev
