#pragma once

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

// Lets other Python threads run for its scope; the calling thread must hold
// the interpreter lock and touch no Python object until the scope ends.
class InterpreterLockReleased {
 public:
  InterpreterLockReleased() : state_(PyEval_SaveThread()) {}
  ~InterpreterLockReleased() { PyEval_RestoreThread(state_); }
  InterpreterLockReleased(const InterpreterLockReleased&) = delete;
  InterpreterLockReleased& operator=(const InterpreterLockReleased&) = delete;

 private:
  PyThreadState* state_;
};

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
