// The Python class PluginManager: plugin operations for Python callers.

#include "core/base/text.hpp"
#include "core/managers/remote_files.hpp"
#include "python/classes.hpp"
#include "python/plugin_manager.hpp"
#include "python/runtime_bridge.hpp"
#include "python/storage.hpp"
#include "python/toml_values.hpp"

namespace drev::py {

namespace {

using Handle = std::shared_ptr<LockedPluginHost>;

// Looks up the PluginManager behind the host pointer. dynamic_cast gives null both for an empty
// host and for a host of another type, and either case is a RuntimeError. Every method below can
// therefore rely on a real manager.
PluginManager& manager_in(const LockedPluginHost& plugins) {
  auto* manager = dynamic_cast<PluginManager*>(plugins.host.get());
  if (manager == nullptr) raise(PyExc_RuntimeError, "No plugin manager");
  return *manager;
}

// One method call: holds the object's lock from start to end.
class LockedCall {
 public:
  // Members are built in declaration order. handle_ is copied first, so its shared ownership keeps
  // the LockedPluginHost alive while manager_ and lock_ point into it. A missing manager raises
  // before the lock is taken.
  explicit LockedCall(PyObject* self)
      : handle_(value_of<Handle>(self)), manager_(manager_in(*handle_)), lock_(handle_->lock) {}

  PluginManager& manager() const { return manager_; }

  template <class T>
  T run(Task<T> operation) const {
    // The task runs while this object still holds the host lock, so no other call on the same host
    // can interleave with it. RuntimeError is the exception type handed over for failures of the
    // run.
    return run_on_shared_runtime(std::move(operation), PyExc_RuntimeError);
  }

 private:
  Handle handle_;
  PluginManager& manager_;
  // Declared last, so it is destroyed first: the lock is released while handle_ still keeps the
  // host, and the lock inside it, alive.
  PluginHostLock lock_;
};

// Raises `type` with `prefix` and the text of the exception that is set; the
// exception becomes its cause. Exceptions outside Exception (an interrupt)
// pass unchanged.
[[noreturn]] void raise_as(PyObject* type, std::string_view prefix) {
  // KeyboardInterrupt or SystemExit stays set as it is, with no prefix or cause added.
  if (!PyErr_ExceptionMatches(PyExc_Exception)) throw PythonError{};
  // The pending exception is taken out so that PyObject_Str can run with no exception set. It is
  // restored before the new error is chained onto it.
  const CarriedPythonError failure = CarriedPythonError::take_current();
  Ref text = Ref::steal(PyObject_Str(failure.exception()));
  const char* shown = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (shown == nullptr) PyErr_Clear();  // the prefix is all there is to give
  // With prefix "Invalid config: " and an exception whose str() is "bad value", the message is
  // "Invalid config: bad value". If str() fails, the message is just the prefix.
  const std::string message = cat(prefix, shown != nullptr ? shown : "");
  failure.restore();
  // The original exception must be current again here so that it becomes the cause of the new
  // `type` exception.
  CarriedPythonError::caused_by_current(type, message).restore();
  throw PythonError{};
}

// Checked before any conversion, so a non-dict gives a TypeError naming the parameter rather than
// the ValueError from toml_table_of.
void require_dict(PyObject* value, const char* param) {
  if (!PyDict_Check(value)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected dict, got ", type_name(value)));
  }
}

// Callers pass only values already checked by require_dict, so the node is taken as a table
// without a check. A conversion failure becomes a ValueError whose message starts with
// `failure_prefix`, with the original exception as its cause.
toml::table toml_table_of(PyObject* dict, std::string_view failure_prefix) {
  try {
    TomlNode node = toml_node_of(dict);
    return std::move(*node->as_table());
  } catch (const PythonError&) {
    raise_as(PyExc_ValueError, failure_prefix);
  }
}

// Builds a fresh host around a PluginManager over the Python-backed storage given as `storage`.
// Every later method finds the manager again through manager_in.
Ref plugin_manager_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"PluginManager", {"storage"}};
  const auto a = parse_args(params, args, kwargs);
  auto plugins = std::make_shared<LockedPluginHost>();
  plugins->host = std::make_shared<PluginManager>(python_backed_storage(a[0]));
  return wrap<Handle>(type, std::move(plugins));
}

// Loads under the lock, then reads back what the manager holds. The result maps each plugin name
// to its Python class.
Ref load_plugins(PyObject* self) {
  const LockedCall call(self);
  call.run(call.manager().load_plugins());
  const auto plugins = call.manager().loaded();
  // loaded() can still be empty after a load that raised nothing; that case is reported here
  // rather than returning an empty dict.
  if (!plugins) raise(PyExc_RuntimeError, "Plugins not loaded");
  Ref dict = check(PyDict_New());
  for (const auto& [name, plugin] : *plugins) {
    check_status(PyDict_SetItem(dict.get(), str(name).get(), plugin.plugin_class.get()));
  }
  return dict;
}

// All argument checks and the dict-to-TOML conversions run before LockedCall. Bad arguments
// therefore fail without taking the host lock, and Python conversion code never runs while it is
// held.
Ref instantiate_plugin(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<4> params{"instantiate_plugin",
                                {"plugin_name", "instance_name", "config", "defaults"}};
  const auto a = parse_args(params, args, kwargs);
  std::string plugin_name = text_of(a[0], "argument 'plugin_name'");
  std::string instance_name = text_of(a[1], "argument 'instance_name'");
  require_dict(a[2], "config");
  require_dict(a[3], "defaults");
  toml::table config = toml_table_of(a[2], "Invalid config: ");
  toml::table defaults = toml_table_of(a[3], "Invalid defaults: ");
  const LockedCall call(self);
  return python_object_of(call.run(call.manager().instantiate_plugin(
      std::move(plugin_name), std::move(instance_name), std::move(config), std::move(defaults))));
}

// Reads the configs straight from the manager's storage rather than from loaded plugins. An error
// while building one remote's dict is re-raised as RuntimeError with an empty prefix, so the
// message is the original text and the original is its cause.
Ref get_remote_configs(PyObject* self) {
  const LockedCall call(self);
  const std::vector<Remote> remotes = call.run(read_remote_configs(*call.manager().storage()));
  Ref list = check(PyList_New(0));
  for (const Remote& remote : remotes) {
    try {
      check_status(PyList_Append(list.get(), remote_dict(remote).get()));
    } catch (const PythonError&) {
      raise_as(PyExc_RuntimeError, "");
    }
  }
  return list;
}

Ref plan_remotes(PyObject* self) {
  const LockedCall call(self);
  // The manager's result is converted element by element into a new Python list.
  return python_list_of(call.run(call.manager().plan_remotes()));
}

// An empty result from the manager becomes None rather than an error.
Ref get_audience_by_id(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"get_audience_by_id", {"audience_id"}};
  const auto a = parse_args(params, args, kwargs);
  std::string audience_id = text_of(a[0], "argument 'audience_id'");
  const LockedCall call(self);
  auto audience = call.run(call.manager().get_audience_by_id(std::move(audience_id)));
  return audience ? python_object_of(audience) : none();
}

// Each row's doc begins with a text signature, which CPython splits off into __text_signature__.
PyMethodDef methods[] = {
    method<load_plugins>("load_plugins",
                         "load_plugins($self)\n--\n\n"
                         "Load all available plugins from the plugins directory\n\n"
                         "Returns:\n"
                         "    A dictionary of plugin name to plugin class"),
    method<instantiate_plugin>(
        "instantiate_plugin",
        "instantiate_plugin($self, plugin_name, instance_name, config, defaults)\n--\n\n"
        "Instantiate a plugin with the given config\n\n"
        "Args:\n"
        "    plugin_name: The name of the plugin (its directory under plugins/)\n"
        "    instance_name: The name of this instance, which also names its state directory\n"
        "    config: The instance's settings, a dict\n"
        "    defaults: The remote's default vocabulary, a dict\n\n"
        "Returns:\n"
        "    The instantiated plugin object"),
    method<get_remote_configs>(
        "get_remote_configs",
        "get_remote_configs($self)\n--\n\n"
        "Get remote configurations\n\n"
        "Returns the raw remote configuration objects of all configured remotes, for access "
        "to metadata such as connection settings and vocabulary.\n\n"
        "Returns:\n"
        "    A list of dictionaries, one per remote"),
    method<plan_remotes>("plan_remotes",
                         "plan_remotes($self)\n--\n\n"
                         "Get instantiated plan remote plugins based on config"),
    method<plan_remotes>("audiences",
                         "audiences($self)\n--\n\n"
                         "Get instantiated audience plugins based on config"),
    method<get_audience_by_id>("get_audience_by_id",
                               "get_audience_by_id($self, audience_id)\n--\n\n"
                               "Get a specific audience plugin by ID\n\n"
                               "Returns:\n"
                               "    The audience plugin instance, or None if not found"),
    end_of_methods(),
};

}  // namespace

// The type is built once, on the first call, and reused afterwards. The new slot lets Python code
// construct it as PluginManager(storage).
PyTypeObject* plugin_manager_type() {
  static PyTypeObject* type = make_value_type<Handle>(
      "drev_core.managers", "PluginManager",
      {doc_slot("PluginManager(storage)\n--\n\nPython wrapper for PluginManager"),
       new_slot<plugin_manager_new>(), methods_slot(methods)});
  return type;
}

// Wraps a host created elsewhere, so the Python object and other holders of the pointer share one
// host and its lock.
Ref wrap_plugin_manager(std::shared_ptr<LockedPluginHost> plugins) {
  return wrap<Handle>(plugin_manager_type(), std::move(plugins));
}

}  // namespace drev::py
