#pragma once

#include <memory>

#include "core/storage/storage.hpp"
#include "python/classes.hpp"

namespace drev::py {

// A Python `Storage` object over `storage`.
Ref wrap_storage(std::shared_ptr<Storage> storage);

// A storage whose operations call the methods of the Python object `object`;
// for the library's own storage objects, the storage they stand for.
std::shared_ptr<Storage> python_backed_storage(PyObject* object);

}  // namespace drev::py
