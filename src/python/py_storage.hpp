#pragma once

#include "core/storage/storage.hpp"
#include "python/py.hpp"

namespace drev::py {

// A storage implemented by a Python object: each operation calls the method
// of the same name on the object, under the interpreter lock, and completes
// at once. base_dir() and exists() cannot return an error, so their failures
// leave as a CarriedPythonError.
class PyStorage final : public Storage {
 public:
  explicit PyStorage(Ref object) : object_(std::move(object)) {}
  ~PyStorage() override;
  PyStorage(const PyStorage&) = delete;
  PyStorage& operator=(const PyStorage&) = delete;

  Path base_dir() const override;
  Task<Bytes> read_bytes(Path path) const override;
  Task<std::string> read_string(Path path) const override;
  Task<void> write_bytes(Path path, Bytes data) const override;
  Task<void> write_string(Path path, std::string text) const override;
  Task<void> delete_file(Path path) const override;
  bool exists(const Path& path) const override;
  Task<void> create_dir_all(Path path) const override;
  Task<std::vector<Path>> list_files(Path dir, std::string pattern) const override;

 private:
  Ref object_;
};

}  // namespace drev::py
