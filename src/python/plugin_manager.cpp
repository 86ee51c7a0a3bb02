// Plugin instances: made one by one, and for every remote file.

#include "python/plugin_manager.hpp"

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/managers/remote_files.hpp"
#include "core/storage/file_name_part.hpp"
#include "python/interpreter_lock.hpp"
#include "python/plugin_modules.hpp"
#include "python/toml_values.hpp"

namespace drev::py {

namespace {

// What a plugin is made with, besides its class.
struct PluginArguments {
  const std::string& plugin_name;
  const std::string& instance_name;
  const toml::table& config;
  const toml::table& defaults;
  const std::string& state_dir;
};

// The first plugin class of the module: the one instances are made of.
Ref first_plugin_class(PyObject* names, const PluginBases& bases, const std::string& plugin_name) {
  Ref values = check(PyDict_Values(names));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values.get()); ++i) {
    PyObject* value = PyList_GET_ITEM(values.get(), i);
    if (is_plugin_class(value, bases, SubclassErrors::Raise)) return Ref::borrow(value);
  }
  raise(PyExc_ValueError, "No concrete plugin class found in " + plugin_name);
}

// The defaults dict with the vocabulary keys first, in the order plugins
// know them ("roles", "impacts", "modes", "subjects"); the table they come
// from keeps its keys sorted.
Ref in_vocabulary_order(const Ref& defaults) {
  Ref ordered = check(PyDict_New());
  for (const char* key : {"roles", "impacts", "modes", "subjects"}) {
    if (Ref value = dict_item(defaults.get(), key)) set_item(ordered.get(), key, value);
  }
  check_status(PyDict_Merge(ordered.get(), defaults.get(), 0));
  return ordered;
}

// Runs the plugin file afresh and calls its plugin class; the class in the
// cache is not used.
Ref construct_plugin(const Path& file, const PluginArguments& arguments) {
  Ref module = run_plugin_file(arguments.plugin_name, file);
  if (!module) raise(PyExc_ImportError, "Cannot load plugin file " + file.native());
  Ref names = module_namespace(module.get());
  const PluginBases bases = import_plugin_bases();
  Ref plugin_class = first_plugin_class(names.get(), bases, arguments.plugin_name);
  Ref config = python_dict_of(arguments.config, TomlDates::AsTaggedText);
  Ref defaults = in_vocabulary_order(python_dict_of(arguments.defaults, TomlDates::AsTaggedText));
  Ref pathlib = check(PyImport_ImportModule("pathlib"));
  Ref state_dir = check(PyObject_CallMethodOneArg(pathlib.get(), str("Path").get(),
                                                  str(arguments.state_dir).get()));
  return check(PyObject_CallFunctionObjArgs(
      plugin_class.get(), str(arguments.plugin_name).get(), str(arguments.instance_name).get(),
      config.get(), defaults.get(), state_dir.get(), nullptr));
}

Result<std::shared_ptr<PluginInstance>> make_plugin(const Path& file,
                                                    const PluginArguments& arguments) {
  InterpreterLock lock;
  auto object = python_step("Failed to instantiate plugin: ",
                            [&] { return construct_plugin(file, arguments); });
  if (!object) return fail(std::move(object).error());
  return std::make_shared<PythonPlugin>(std::move(*object));
}

// The remote's vocabulary lists that are not empty, for its plugin.
toml::table defaults_of(const RemoteVocabulary& vocabulary) {
  toml::table defaults;
  const auto add = [&defaults](std::string_view key, const std::vector<std::string>& values) {
    if (values.empty()) return;
    toml::array array;
    for (const std::string& value : values) array.push_back(value);
    defaults.insert(key, std::move(array));
  };
  add("roles", vocabulary.roles);
  add("impacts", vocabulary.impacts);
  add("modes", vocabulary.modes);
  add("subjects", vocabulary.subjects);
  return defaults;
}

// The instance's `id` when it is a str; anything raised while reading it is
// taken as no id.
std::optional<std::string> id_of(PyObject* object) {
  Ref id = Ref::steal(PyObject_GetAttrString(object, "id"));
  if (id && PyUnicode_Check(id.get())) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(id.get(), &size);
    if (data != nullptr) return std::string(data, static_cast<size_t>(size));
  }
  PyErr_Clear();
  return std::nullopt;
}

std::shared_ptr<PluginInstance> find_by_id(const PluginInstances& instances,
                                           const std::string& id) {
  InterpreterLock lock;
  for (const auto& instance : instances) {
    if (id_of(python_object_of(instance).get()) == id) return instance;
  }
  return nullptr;
}

}  // namespace

Task<std::shared_ptr<PluginInstance>> PluginManager::instantiate_plugin(
    std::string plugin_name, std::string instance_name, toml::table config,
    toml::table defaults) const {
  auto loaded = co_await load_plugins();
  if (!loaded) co_return fail(std::move(loaded).error());
  auto file = plugin_file(plugin_name);
  if (!file) co_return fail(std::move(file).error());
  // The instance name becomes a directory name: it must stay inside plugin_state/.
  auto name_checked = check_file_name_part("remote id", instance_name);
  if (!name_checked) co_return fail(std::move(name_checked).error());
  const Path state_dir = storage_->plugin_state_dir() / instance_name;
  auto created = co_await storage_->create_dir_all(state_dir);
  if (!created) {
    co_return fail(std::move(created.error()).context("Failed to create plugin state directory"));
  }
  if (!is_valid_utf8(state_dir.native())) co_return fail("Invalid plugin state directory path");
  if (!is_valid_utf8(file->native())) co_return fail("Invalid plugin file path");
  co_return make_plugin(*file, {plugin_name, instance_name, config, defaults, state_dir.native()});
}

Task<PluginInstances> PluginManager::plan_remotes() {
  auto loaded = co_await load_plugins();
  if (!loaded) co_return fail(std::move(loaded).error());
  auto files = co_await list_remote_files(*storage_);
  if (!files) co_return fail(std::move(files).error());
  PluginInstances instances;
  for (Path& path : *files) {
    auto remote = co_await read_remote_file(*storage_, std::move(path));
    if (!remote) co_return fail(std::move(remote).error());
    auto instance = co_await instantiate_plugin(remote->plugin, remote->id, remote->connection,
                                                defaults_of(remote->vocabulary));
    if (!instance) {
      co_return fail(std::move(instance.error())
                         .context(cat("Failed to instantiate plan remote plugin '", remote->id,
                                      "'")));
    }
    instances.push_back(std::move(*instance));
  }
  co_return instances;
}

Task<std::shared_ptr<PluginInstance>> PluginManager::get_audience_by_id(std::string audience_id) {
  auto instances = co_await plan_remotes();
  if (!instances) co_return fail(std::move(instances).error());
  co_return find_by_id(*instances, audience_id);
}

}  // namespace drev::py
