#include "core/runtime/runtime.hpp"

#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/base/text.hpp"
#include "core/runtime/run_blocking.hpp"

namespace drev {

namespace {

thread_local bool t_blocking = false;

// Ties an execution context to the runtime it belongs to, so that code
// running on it finds the runtime's blocking pool.
class RuntimeLink : public asio::execution_context::service {
 public:
  using key_type = RuntimeLink;
  static asio::execution_context::id id;

  explicit RuntimeLink(asio::execution_context& context)
      : asio::execution_context::service(context) {}

  Runtime* runtime = nullptr;

 private:
  void shutdown() override {}
};

asio::execution_context::id RuntimeLink::id;

unsigned default_worker_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace

Runtime::Runtime(unsigned worker_threads)
    : blocking_(kMaxBlockingThreads), workers_(worker_threads) {
  link(workers_);
}

Runtime::~Runtime() = default;

Result<std::unique_ptr<Runtime>> Runtime::create() {
  try {
    return std::unique_ptr<Runtime>(new Runtime(default_worker_count()));
  } catch (const std::system_error& e) {
    return fail(cat("Failed to create the async runtime: ", e.what()));
  }
}

void Runtime::link(asio::execution_context& context) {
  asio::use_service<RuntimeLink>(context).runtime = this;
}

Runtime* Runtime::of(asio::execution_context& context) {
  if (!asio::has_service<RuntimeLink>(context)) return nullptr;
  return asio::use_service<RuntimeLink>(context).runtime;
}

bool Runtime::is_blocking_on_this_thread() {
  return t_blocking;
}

Result<Runtime*> shared_runtime() {
  // One runtime per process, made by the first call. A forked child has none
  // of its parent's threads, so it makes its own; the parent's is left
  // alone, as its threads are gone and cannot be joined.
  static std::mutex lock;
  static Runtime* runtime = nullptr;
  static pid_t owner = 0;
  const std::lock_guard guard(lock);
  if (runtime == nullptr || owner != ::getpid()) {
    auto created = Runtime::create();
    if (!created) return fail(std::move(created.error()));
    runtime = created->release();
    owner = ::getpid();
  }
  return runtime;
}

namespace runtime_detail {

BlockingScope::BlockingScope() : outer_(t_blocking) {
  t_blocking = true;
}
BlockingScope::~BlockingScope() {
  t_blocking = outer_;
}

Error nested_blocking_error() {
  return Error("Cannot wait for an operation from inside another operation running on this thread");
}

Error no_runtime_error() {
  return Error("Blocking work must be awaited inside the async runtime");
}

Error abandoned_operation_error() {
  return Error("The async runtime stopped before the operation completed");
}

}  // namespace runtime_detail

}  // namespace drev
