#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "python/py.hpp"

namespace drev::py {

// Holds the interpreter lock for its scope, re-entrantly: code reached from
// core operations may run on the thread that already holds it, or elsewhere.
class InterpreterLock {
 public:
  InterpreterLock() : state_(PyGILState_Ensure()) {}
  ~InterpreterLock() { PyGILState_Release(state_); }
  InterpreterLock(const InterpreterLock&) = delete;
  InterpreterLock& operator=(const InterpreterLock&) = delete;

 private:
  PyGILState_STATE state_;
};

// Runs `body` with the interpreter lock released, so that other Python
// threads run meanwhile, and gives its result; `body` must touch no Python
// object. The lock is taken back here rather than in a destructor: during
// shutdown CPython ends a thread that asks for it by unwinding its stack
// (pthread_exit), which terminates the process when it meets a destructor or
// a noexcept frame. So the callers up to the C entry point are not noexcept.
template <class Body>
auto without_interpreter_lock(Body&& body) -> decltype(body()) {
  PyThreadState* const state = PyEval_SaveThread();
  std::optional<decltype(body())> result;
  std::exception_ptr failure;
  try {
    result.emplace(body());
  } catch (...) {
    failure = std::current_exception();
  }
  PyEval_RestoreThread(state);
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Drops `ref` under the interpreter lock, from whatever thread; at exit,
// when the interpreter is gone, the object is leaked instead.
inline void release_under_interpreter_lock(Ref& ref) {
  if (!Py_IsInitialized()) {
    ref.release();
    return;
  }
  InterpreterLock lock;
  ref = Ref();
}

}  // namespace drev::py
