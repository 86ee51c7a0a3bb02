#pragma once

// Blocking Python calls drive asynchronous core operations to completion on
// the calling thread, holding the interpreter lock throughout, so that Python
// code the operation calls back runs under the lock the caller already has.

#include "core/runtime/runtime.hpp"
#include "python/carried_error.hpp"
#include "python/convert.hpp"

namespace drev::py {

namespace bridge_detail {

// RuntimeError when this thread already waits for an operation.
void refuse_nested_call();
// The fatal internal error for a runtime that could not be created.
[[noreturn]] void raise_runtime_failure(const Error& error);

template <class T>
Result<T> drive(Runtime& runtime, Task<T> operation,
                Runtime::Nesting nesting = Runtime::Nesting::Refused) {
  return surfacing_python_errors([&] { return runtime.block_on(std::move(operation), nesting); });
}

}  // namespace bridge_detail

// Runs a plain file operation (a storage method, opening a workspace) on a
// runtime made for this call and dropped afterwards, and hands back its
// result. It holds no lock, so unlike a manager operation it may run inside
// another operation: a Python storage that delegates to a FileSystemStorage,
// a plugin that opens the ledger.
template <class T>
Result<T> complete_file_operation(Task<T> operation) {
  auto runtime = Runtime::create();
  if (!runtime) bridge_detail::raise_runtime_failure(runtime.error());
  return bridge_detail::drive(**runtime, std::move(operation), Runtime::Nesting::Allowed);
}

// The same; a core error raises `error_type` with its outermost message.
template <class T>
T run_file_operation(Task<T> operation, PyObject* error_type) {
  return unwrap(complete_file_operation(std::move(operation)), error_type);
}

// Runs `operation` on the process-wide runtime, created by the first call.
template <class T>
T run_on_shared_runtime(Task<T> operation, PyObject* error_type) {
  bridge_detail::refuse_nested_call();
  auto runtime = shared_runtime();
  if (!runtime) bridge_detail::raise_runtime_failure(runtime.error());
  return unwrap(bridge_detail::drive(**runtime, std::move(operation)), error_type);
}

}  // namespace drev::py
