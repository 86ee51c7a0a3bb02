#pragma once

// The Python steps of plugin loading: running a plugin file as a module and
// finding the plugin classes in it. Each step throws PythonError with the
// Python exception set; `python_step` turns that into an error value.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/error.hpp"
#include "core/storage/storage.hpp"
#include "python/carried_error.hpp"
#include "python/py.hpp"

namespace drev::py {

// drev_core.plugins.PlanSource and drev_core.plugins.Audience.
struct PluginBases {
  Ref plan_source;
  Ref audience;
};
PluginBases import_plugin_bases();

// Runs `file` as a new module named `name`, kept out of sys.modules so each
// call runs the code afresh. Null when importlib makes no spec for the file.
Ref run_plugin_file(const std::string& name, const Path& file);

// The module's __dict__ (TypeError when it is not a dict).
Ref module_namespace(PyObject* module);

// What a failing issubclass() means while classes are scanned: loading skips
// the value, instantiating fails.
enum class SubclassErrors { Skip, Raise };

// Whether `value` is a plugin class: it has __bases__, is a subclass of a
// plugin base and is not abstract.
bool is_plugin_class(PyObject* value, const PluginBases& bases, SubclassErrors errors);

// Runs `body`, a run of Python steps; a Python exception it raises becomes an
// error whose message is `prefix` and the exception's "Type: message", with
// the exception kept as the detail.
template <class Body>
auto python_step(std::string_view prefix, Body&& body) -> Result<decltype(body())> {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return {};
    } else {
      return body();
    }
  } catch (const PythonError&) {
    auto carried = std::make_shared<const CarriedPythonError>(CarriedPythonError::take_current());
    std::string message(prefix);
    message += carried->describe();
    return fail(Error(std::move(message)).with_detail(std::move(carried)));
  }
}

}  // namespace drev::py
