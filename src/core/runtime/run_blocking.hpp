#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/runtime/runtime.hpp"

namespace drev {

namespace runtime_detail {

Error no_runtime_error();

// The work's value, or the failure of an exception that escaped it.
template <class R, class Work>
Result<R> run_catching(Work& work) noexcept {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("Unknown failure in blocking work");
  }
}

// One trip of `work` to the blocking pool and of its result back to the
// executor of the awaiting coroutine.
template <class R, class Work, class Handler>
struct BlockingTrip {
  Work work;
  Handler handler;
  asio::executor_work_guard<asio::associated_executor_t<Handler>> resume_on;

  void finish(Result<R> result) {
    auto executor = resume_on.get_executor();
    asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
      std::move(handler)(std::move(result));
    });
    resume_on.reset();
  }
};

}  // namespace runtime_detail

// Runs `work` on the blocking pool of the runtime that drives the awaiting
// coroutine and resumes the coroutine on its own executor with the work's
// value. The outer result fails when awaited outside a runtime, when the pool
// cannot take the work or when the work throws.
template <class Work, class R = std::invoke_result_t<Work&>>
asio::awaitable<Result<R>> run_blocking(Work work) {
  auto executor = co_await asio::this_coro::executor;
  Runtime* runtime = Runtime::of(asio::query(executor, asio::execution::context));
  if (runtime == nullptr) co_return fail(runtime_detail::no_runtime_error());
  BlockingPool& pool = runtime->blocking_pool();
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<R>)>(
      [&pool, &work](auto handler) {
        using Handler = decltype(handler);
        using Trip = runtime_detail::BlockingTrip<R, Work, Handler>;
        auto resume_on = asio::make_work_guard(asio::get_associated_executor(handler));
        auto trip =
            std::make_shared<Trip>(Trip{std::move(work), std::move(handler), std::move(resume_on)});
        auto submitted =
            pool.submit([trip] { trip->finish(runtime_detail::run_catching<R>(trip->work)); });
        if (!submitted) trip->finish(fail(std::move(submitted).error()));
      },
      asio::use_awaitable);
}

}  // namespace drev
