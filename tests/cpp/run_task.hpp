#pragma once

#include <doctest/doctest.h>

#include "core/runtime/runtime.hpp"

namespace drev::test {

// Drives one operation to completion on a runtime of its own.
template <class T>
Result<T> run(Task<T> operation) {
  auto runtime = Runtime::create();
  REQUIRE(runtime);
  return (*runtime)->block_on(std::move(operation));
}

}  // namespace drev::test
