/*
 * Tests how Runtime::block_on drives a Task on the calling thread, how run_blocking hands work to
 * the blocking pool and resumes on that same thread, and how the per-thread mark read by
 * is_blocking_on_this_thread refuses or allows nesting. Each case builds its own runtime, except
 * the one checking that shared_runtime hands every racing thread one instance. The last case
 * drives BlockingPool directly to show that queued jobs finish before its destructor returns.
 */
#include "core/runtime/runtime.hpp"

#include <doctest/doctest.h>

#include <asio/detached.hpp>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/runtime/run_blocking.hpp"

namespace drev {

namespace {

// Runtime::create yields a result, and REQUIRE ends the test on failure, so the pointer is only
// moved out of a successful result.
std::unique_ptr<Runtime> new_runtime() {
  auto runtime = Runtime::create();
  REQUIRE(runtime);
  return std::move(*runtime);
}

struct ThreadsSeen {
  std::thread::id work;
  std::thread::id before;
  std::thread::id after;
};

// Records the thread id before and after awaiting run_blocking, and the id the pool job reports
// about itself; a failed hop becomes the task's error.
Task<ThreadsSeen> hop_to_pool_and_back() {
  ThreadsSeen seen{{}, std::this_thread::get_id(), {}};
  auto work = [] { return std::this_thread::get_id(); };
  auto outcome = co_await run_blocking(work);
  if (!outcome) co_return fail(std::move(outcome.error()));
  seen.work = *outcome;
  seen.after = std::this_thread::get_id();
  co_return seen;
}

// Runs inside an outer block_on on the same runtime, so the inner call meets the thread's mark and
// is refused; that refusal becomes this task's error.
Task<int> nested_block_on(Runtime& runtime) {
  auto inner = [&]() -> Task<int> { co_return 1; };
  auto result = runtime.block_on(inner());
  if (!result) co_return fail(std::move(result.error()));
  co_return *result;
}

// A file operation reached from inside an operation: it blocks on a runtime
// of its own and leaves the outer operation's mark in place.
Task<bool> nested_file_operation() {
  auto inner_runtime = Runtime::create();
  if (!inner_runtime) co_return fail(std::move(inner_runtime.error()));
  auto work = []() -> Task<int> {
    auto value = co_await run_blocking([] { return 5; });
    if (!value) co_return fail(std::move(value.error()));
    co_return *value;
  };
  auto inner = (*inner_runtime)->block_on(work(), Runtime::Nesting::Allowed);
  if (!inner) co_return fail(std::move(inner.error()));
  co_return *inner == 5 && Runtime::is_blocking_on_this_thread();
}

// The co_return after the throw is what makes this function a coroutine, so the exception goes
// through the task rather than out of the call that creates it.
Task<int> throwing_operation() {
  throw std::logic_error("abandoned");
  co_return 0;
}

}  // namespace

TEST_CASE("block_on drives an operation on the calling thread; blocking work leaves it") {
  auto runtime = new_runtime();
  const auto seen = runtime->block_on(hop_to_pool_and_back());
  REQUIRE(seen);
  CHECK(seen->before == std::this_thread::get_id());
  CHECK(seen->after == std::this_thread::get_id());
  CHECK(seen->work != std::this_thread::get_id());
  // A single blocking job has left the pool with exactly one thread.
  CHECK(runtime->blocking_pool().thread_count() == 1);
}

TEST_CASE("a nested block_on on the same thread is refused, and the thread recovers") {
  auto runtime = new_runtime();
  const auto nested = runtime->block_on(nested_block_on(*runtime));
  REQUIRE_FALSE(nested);
  CHECK(nested.error().message() ==
        "Cannot wait for an operation from inside another operation running on this thread");
  // The refusal must not leave the mark set, or the plain block_on below would meet it too.
  CHECK_FALSE(Runtime::is_blocking_on_this_thread());
  auto plain = [&]() -> Task<int> { co_return 7; };
  CHECK(runtime->block_on(plain()) == 7);
}

TEST_CASE("a nested block_on that allows nesting completes and keeps the outer mark") {
  auto runtime = new_runtime();
  CHECK(runtime->block_on(nested_file_operation()) == true);
  CHECK_FALSE(Runtime::is_blocking_on_this_thread());
}

TEST_CASE("an exception thrown by an operation reaches the caller of block_on") {
  auto runtime = new_runtime();
  CHECK_THROWS_WITH_AS(runtime->block_on(throwing_operation()), "abandoned", std::logic_error);
  CHECK_FALSE(Runtime::is_blocking_on_this_thread());
}

TEST_CASE("blocking work awaited outside any runtime fails instead of hanging") {
  asio::io_context bare;
  // The job returns its own Result<int>, which run_blocking wraps in an outer result whose error
  // reports the missing runtime; bare.run returns because the spawned coroutine finishes.
  std::optional<Result<Result<int>>> outcome;
  auto awaiting = [&]() -> asio::awaitable<void> {
    outcome = co_await run_blocking([]() -> Result<int> { return 1; });
  };
  asio::co_spawn(bare, awaiting(), asio::detached);
  bare.run();
  REQUIRE(outcome);
  REQUIRE_FALSE(*outcome);
  CHECK(outcome->error().message() == "Blocking work must be awaited inside the async runtime");
}

TEST_CASE("the shared runtime is created once, even when threads race for it") {
  std::vector<Runtime*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    // Each thread writes only its own slot, so no lock is needed; the joins below order those
    // writes before the checks.
    threads.emplace_back([&slot] { slot = *shared_runtime(); });
  }
  for (auto& thread : threads) thread.join();
  for (Runtime* runtime : seen) CHECK(runtime == seen.front());
  CHECK(*shared_runtime() == seen.front());
}

TEST_CASE("the blocking pool runs queued jobs before it is destroyed") {
  std::atomic<int> done = 0;
  {
    BlockingPool pool(2);
    // Every submit must be accepted; with at most two threads, most jobs wait in the queue until
    // the pool is destroyed at the closing brace.
    for (int i = 0; i < 20; ++i) REQUIRE(pool.submit([&] { ++done; }));
    CHECK(pool.thread_count() <= 2);
  }
  CHECK(done == 20);
}

}  // namespace drev
