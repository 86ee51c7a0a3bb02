// Plugin instances as the core holds them, and the lock around plugin use.

#include "python/interpreter_lock.hpp"
#include "python/plugin_manager.hpp"
#include "python/runtime_bridge.hpp"

namespace drev::py {

PythonPlugin::~PythonPlugin() { release_under_interpreter_lock(object_); }

Ref python_object_of(const std::shared_ptr<PluginInstance>& instance) {
  const auto* plugin = dynamic_cast<const PythonPlugin*>(instance.get());
  if (plugin == nullptr) raise(PyExc_RuntimeError, "Not a Python plugin instance");
  return plugin->object();
}

Ref python_list_of(const PluginInstances& instances) {
  return list_of(instances, python_object_of);
}

PluginHostLock::PluginHostLock(std::mutex& lock) : lock_(lock) {
  bridge_detail::refuse_nested_call();
  if (lock_.try_lock()) return;
  Py_BEGIN_ALLOW_THREADS
  lock_.lock();
  Py_END_ALLOW_THREADS
}

PluginHostLock::~PluginHostLock() { lock_.unlock(); }

}  // namespace drev::py
