#pragma once

// Asynchronous operations of the core are Asio coroutines yielding a Result.

#include <asio/awaitable.hpp>

#include "core/base/error.hpp"

namespace drev {

template <class T>
using Task = asio::awaitable<Result<T>>;

}  // namespace drev

// The coroutine forms of DREV_CHECK: `expr` may hold a co_await. Values are
// unwrapped by hand (`auto r = co_await ...; if (!r) co_return ...`) because
// co_await inside a statement expression is not reliable in GCC.
#define DREV_CO_CHECK(...)                                                                        \
  do {                                                                                            \
    auto drev_co_check_result_ = (__VA_ARGS__);                                                   \
    if (!drev_co_check_result_) co_return ::drev::fail(std::move(drev_co_check_result_).error()); \
  } while (false)
