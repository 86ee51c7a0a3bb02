// Plugin instances as the core holds them, and the lock around plugin use.

#include "python/interpreter_lock.hpp"
#include "python/log.hpp"
#include "python/plugin_manager.hpp"
#include "python/plugin_modules.hpp"
#include "python/runtime_bridge.hpp"
#include "python/timesheet.hpp"

namespace drev::py {

// Dropping the Python reference needs the interpreter lock, so it is released under it wherever
// the instance is destroyed.
PythonPlugin::~PythonPlugin() { release_under_interpreter_lock(object_); }

// Calls the object's compile_time_sheet with a wrapped Log under the interpreter lock. A return
// that is not a Timesheet raises TypeError with the actual type name. python_step turns any raised
// error into a failed Result prefixed "Failed to compile timesheet: ".
Result<Timesheet> PythonPlugin::compile_time_sheet(const Log& log) const {
  InterpreterLock lock;
  return python_step("Failed to compile timesheet: ", [&] {
    Ref compiled = check(PyObject_CallMethodOneArg(object_.get(), str("compile_time_sheet").get(),
                                                   wrap_log(log).get()));
    if (!PyObject_TypeCheck(compiled.get(), timesheet_type())) {
      raise(PyExc_TypeError,
            "compile_time_sheet must return a Timesheet, not " + type_name(compiled.get()));
    }
    return timesheet_of(compiled.get());
  });
}

// Same pattern with an empty error prefix. Whatever the Python method returns is discarded; only a
// raise counts as failure.
Result<void> PythonPlugin::submit_timesheet(const Timesheet& timesheet) const {
  InterpreterLock lock;
  return python_step("", [&] {
    check(PyObject_CallMethodOneArg(object_.get(), str("submit_timesheet").get(),
                                    wrap_timesheet(timesheet).get()));
  });
}

// Raises RuntimeError for instances of any other PluginInstance type.
Ref python_object_of(const std::shared_ptr<PluginInstance>& instance) {
  const auto* plugin = dynamic_cast<const PythonPlugin*>(instance.get());
  if (plugin == nullptr) raise(PyExc_RuntimeError, "Not a Python plugin instance");
  return plugin->object();
}

Ref python_list_of(const PluginInstances& instances) {
  return list_of(instances, python_object_of);
}

// Rejects nested use on this thread first. It takes the mutex without releasing the interpreter if
// the mutex is free. Otherwise it releases the interpreter while blocking, so a holder that needs
// Python can finish.
PluginHostLock::PluginHostLock(std::mutex& lock) : lock_(lock) {
  bridge_detail::refuse_nested_call();
  if (lock_.try_lock()) return;
  Py_BEGIN_ALLOW_THREADS
  lock_.lock();
  Py_END_ALLOW_THREADS
}

PluginHostLock::~PluginHostLock() { lock_.unlock(); }

}  // namespace drev::py
