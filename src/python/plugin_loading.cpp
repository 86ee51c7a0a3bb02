// Finding the plugin classes under plugins/ and keeping them in the cache.

#include <filesystem>
#include <utility>

#include "core/base/utf8.hpp"
#include "python/interpreter_lock.hpp"
#include "python/plugin_manager.hpp"
#include "python/plugin_modules.hpp"

namespace drev::py {

namespace {

constexpr std::string_view kPythonError = "Python error: ";

// Runs the plugin file of `name` and records its last plugin class, so a
// later class in the module replaces an earlier one.
void record_plugin_class(const std::string& name, const Path& file, const PluginBases& bases,
                         PluginManager::LoadedPlugins& plugins) {
  Ref module = run_plugin_file(name, file);
  if (!module) return;
  Ref names = module_namespace(module.get());
  // A snapshot: the checks run Python code, which could change the namespace.
  Ref values = check(PyDict_Values(names.get()));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values.get()); ++i) {
    PyObject* value = PyList_GET_ITEM(values.get(), i);
    if (is_plugin_class(value, bases, SubclassErrors::Skip)) {
      plugins.insert_or_assign(name, PluginManager::LoadedPlugin{file, Ref::borrow(value)});
    }
  }
}

// The plugins among the entries of plugins/. Entries are checked on the local
// file system even when the storage is not.
Result<PluginManager::LoadedPlugins> scan_plugin_dirs(const std::vector<Path>& entries) {
  InterpreterLock lock;
  auto bases = python_step(kPythonError, import_plugin_bases);
  if (!bases) return fail(std::move(bases).error());
  PluginManager::LoadedPlugins plugins;
  for (const Path& entry : entries) {
    std::error_code unreadable;  // an entry that cannot be inspected holds no plugin
    if (!std::filesystem::is_directory(entry, unreadable)) continue;
    const std::string name = entry.filename().native();
    if (name.empty() || !is_valid_utf8(name)) return fail("Invalid plugin directory name");
    if (name.starts_with('.')) continue;
    const Path file = entry / "plugin" / "plugin.py";
    if (!std::filesystem::exists(file, unreadable)) continue;
    DREV_CHECK(
        python_step(kPythonError, [&] { record_plugin_class(name, file, *bases, plugins); }));
  }
  return plugins;
}

}  // namespace

PluginManager::PluginManager(std::shared_ptr<Storage> storage)
    : storage_(std::move(storage)), cache_(std::make_shared<Cache>()) {}

PluginManager::Cache::~Cache() {
  if (!plugins) return;
  if (!Py_IsInitialized()) {
    // at exit: leak rather than touch a dead interpreter
    for (auto& [name, plugin] : *plugins) plugin.plugin_class.release();
    return;
  }
  InterpreterLock lock;
  plugins.reset();
}

bool PluginManager::is_loaded() const {
  std::lock_guard guard(cache_->lock);
  return cache_->plugins.has_value();
}

void PluginManager::store(LoadedPlugins plugins) const {
  InterpreterLock lock;
  std::optional<LoadedPlugins> replaced;
  {
    std::lock_guard guard(cache_->lock);
    replaced = std::exchange(cache_->plugins, std::move(plugins));
  }
  // `replaced` (a racing load's equal map) goes here, outside the cache lock,
  // since releasing classes may run Python code.
}

std::optional<PluginManager::LoadedPlugins> PluginManager::loaded() const {
  std::lock_guard guard(cache_->lock);
  return cache_->plugins;
}

Result<Path> PluginManager::plugin_file(const std::string& plugin_name) const {
  std::lock_guard guard(cache_->lock);
  if (!cache_->plugins) return fail("Plugins not loaded");
  const auto found = cache_->plugins->find(plugin_name);
  if (found == cache_->plugins->end()) return fail("Plugin '" + plugin_name + "' not found");
  return found->second.file;
}

Task<void> PluginManager::load_plugins() const {
  if (is_loaded()) co_return Result<void>{};
  const Path dir = plugin_dir();
  if (!storage_->exists(dir)) {
    store({});
    co_return Result<void>{};
  }
  auto entries = co_await storage_->list_files(dir, "*");
  if (!entries) {
    co_return fail(std::move(entries.error()).context("Failed to list plugin directories"));
  }
  auto plugins = scan_plugin_dirs(*entries);
  if (!plugins) co_return fail(std::move(plugins).error());
  store(std::move(*plugins));
  co_return Result<void>{};
}

}  // namespace drev::py
