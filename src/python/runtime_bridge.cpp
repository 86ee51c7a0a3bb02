/*
 * Holds the out-of-line bridge helpers: refusing a second blocking call on one thread, and raising
 * a runtime creation failure as the fatal error.
 */
#include "python/runtime_bridge.hpp"

#include "python/exceptions.hpp"

namespace drev::py {

namespace bridge_detail {

void refuse_nested_call() {
  if (Runtime::is_blocking_on_this_thread()) {
    raise_error(PyExc_RuntimeError, runtime_detail::nested_blocking_error());
  }
}

void raise_runtime_failure(const Error& error) {
  raise_error(fatal_error(), error);
}

}  // namespace bridge_detail

}  // namespace drev::py
