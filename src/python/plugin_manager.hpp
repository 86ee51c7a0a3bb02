#pragma once

// The plugin manager: finds the plugin classes under plugins/, loads them
// into the interpreter and makes configured instances from the remote files.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/managers/plugin_host.hpp"
#include "core/models/remote.hpp"
#include "core/storage/storage.hpp"
#include "python/py.hpp"

namespace drev::py {

// A plugin instance: the Python object the plugin class made, or any object
// a caller hands in as one.
class PythonPlugin final : public PluginInstance {
 public:
  explicit PythonPlugin(Ref object) : object_(std::move(object)) {}
  ~PythonPlugin() override;
  PythonPlugin(const PythonPlugin&) = delete;
  PythonPlugin& operator=(const PythonPlugin&) = delete;

  const Ref& object() const { return object_; }

  Result<Timesheet> compile_time_sheet(const Log& log) const override;
  Result<void> submit_timesheet(const Timesheet& timesheet) const override;

 private:
  Ref object_;
};

// The Python object of an instance made by a PluginManager.
Ref python_object_of(const std::shared_ptr<PluginInstance>& instance);
// A new list of the Python objects of `instances`.
Ref python_list_of(const PluginInstances& instances);

// Copies share the storage and the cache of loaded plugins, so a load
// through one is seen by all.
class PluginManager final : public PluginHost {
 public:
  // Plugin name to the plugin file and the class found in it.
  struct LoadedPlugin {
    Path file;
    Ref plugin_class;
  };
  using LoadedPlugins = std::map<std::string, LoadedPlugin>;

  explicit PluginManager(std::shared_ptr<Storage> storage);

  Path plugin_dir() const { return storage_->plugins_dir(); }
  const std::shared_ptr<Storage>& storage() const { return storage_; }

  // Fills the cache once; later changes to plugins/ are not seen.
  Task<void> load_plugins() const;
  // A copy of the cache; nothing when no load has succeeded yet. Call it
  // with the interpreter lock held: copying takes references.
  std::optional<LoadedPlugins> loaded() const;

  Task<std::shared_ptr<PluginInstance>> instantiate_plugin(std::string plugin_name,
                                                           std::string instance_name,
                                                           toml::table config,
                                                           toml::table defaults) const;

  Task<PluginInstances> plan_remotes() override;
  Task<std::shared_ptr<PluginInstance>> get_audience_by_id(std::string audience_id) override;

 private:
  struct Cache {
    Cache() = default;
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    std::mutex lock;
    std::optional<LoadedPlugins> plugins;
  };

  bool is_loaded() const;
  void store(LoadedPlugins plugins) const;
  // The file of a loaded plugin: "Plugins not loaded" or "Plugin '<name>' not found".
  Result<Path> plugin_file(const std::string& plugin_name) const;

  std::shared_ptr<Storage> storage_;
  std::shared_ptr<Cache> cache_;
};

// Holds the lock of a plugin host for one operation. Refuses to wait inside
// another operation on this thread (the holder may be that operation), and
// lets other Python threads run while it waits, since the holder may need
// the interpreter to finish.
class PluginHostLock {
 public:
  explicit PluginHostLock(std::mutex& lock);
  ~PluginHostLock();
  PluginHostLock(const PluginHostLock&) = delete;
  PluginHostLock& operator=(const PluginHostLock&) = delete;

 private:
  std::mutex& lock_;
};

// The Python dict form of a remote: "id", "plugin", "connection",
// "vocabulary" and "vocabulary_mapping".
Ref remote_dict(const Remote& remote);

// A Python PluginManager over `plugins`, whose host is a PluginManager;
// objects made over the same handle share its lock.
Ref wrap_plugin_manager(std::shared_ptr<LockedPluginHost> plugins);

}  // namespace drev::py
