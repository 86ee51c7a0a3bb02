/*
 * Exposes core storages to Python as two classes that both hold a shared Handle to a core Storage
 * and take their common rows from storage_methods. FileSystemStorage is the directory-backed
 * storage: it has three static constructors and every shared row, including reads, writes and
 * deletes. Storage is a narrower view that offers only layout paths, exists and list_files.
 * python_backed_storage goes the other way: it turns a Python object into a core storage, using
 * the library's own objects directly and otherwise calling the object's methods through PyStorage.
 */
#include "python/storage.hpp"

#include "core/base/text.hpp"
#include "core/storage/file_system_storage.hpp"
#include "python/convert.hpp"
#include "python/path_arguments.hpp"
#include "python/py_storage.hpp"
#include "python/runtime_bridge.hpp"
#include "python/storage_methods.hpp"

namespace drev::py {

namespace {

using storage_methods::Handle;

// The storage record is moved into a new shared handle, which the Python object then owns.
Ref wrap_file_system_storage(FileSystemStorage storage) {
  return wrap<Handle>(file_system_storage_type(),
                      std::make_shared<FileSystemStorage>(std::move(storage)));
}

// If FileSystemStorage::new_ fails to settle on a directory, the error surfaces as RuntimeError.
Ref new_storage(PyObject*) {
  return wrap_file_system_storage(unwrap(FileSystemStorage::new_(), PyExc_RuntimeError));
}

// No error outcome is unwrapped here: the path is only converted, and it is not checked against
// the disk.
Ref at_path(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"at_path", {"path"}};
  const auto a = parse_args(params, args, kwargs);
  return wrap_file_system_storage(FileSystemStorage::at_path(to_path(a[0], "path")));
}

// The trailing 0 means no argument is required. An omitted or None path reaches init_at as an
// empty optional, and a failed initialisation raises RuntimeError.
Ref init_at(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"init_at", {"path"}, 0};
  const auto a = parse_args(params, args, kwargs);
  return wrap_file_system_storage(run_file_operation(
      FileSystemStorage::init_at(to_optional_path(a[0], "path")), PyExc_RuntimeError));
}

// Holds the three static constructors followed by every shared row. end_of_methods must stay last
// as the table's sentinel.
PyMethodDef file_system_storage_methods[] = {
    method<new_storage>("new",
                        "new()\n--\n\n"
                        "Create a new FileSystemStorage using DREV_DIR or ~/.drev\n\n"
                        "$DREV_DIR is used directly if set, otherwise the hidden directory "
                        "~/.drev in the home directory.",
                        METH_STATIC),
    method<at_path>("at_path",
                    "at_path(path)\n--\n\n"
                    "Create a FileSystemStorage at a specific path (doesn't check if directory "
                    "exists)\n\n"
                    "Useful for initialization, before the directory exists.",
                    METH_STATIC),
    method<init_at>("init_at",
                    "init_at(path=None)\n--\n\n"
                    "Initialize a new drev repository at the given path\n\n"
                    "Args:\n"
                    "    path: The directory of the new ledger; None means DREV_DIR or ~/.drev\n\n"
                    "Returns:\n"
                    "    The FileSystemStorage of the new ledger",
                    METH_STATIC),
    storage_methods::base_dir_row(),
    storage_methods::log_dir_row(),
    storage_methods::plan_dir_row(),
    storage_methods::identity_dir_row(),
    storage_methods::timesheet_dir_row(),
    storage_methods::remotes_dir_row(),
    storage_methods::config_file_row(),
    storage_methods::exists_row(),
    storage_methods::list_files_row(),
    storage_methods::read_bytes_row(),
    storage_methods::read_string_row(),
    storage_methods::write_bytes_row(),
    storage_methods::write_string_row(),
    storage_methods::delete_row(),
    storage_methods::create_dir_all_row(),
    end_of_methods(),
};

// This table leaves out the read, write, delete and create_dir_all rows, so a Storage view can
// report paths and list files but cannot change anything.
PyMethodDef storage_view_methods[] = {
    storage_methods::base_dir_row(),      storage_methods::log_dir_row(),
    storage_methods::plan_dir_row(),      storage_methods::identity_dir_row(),
    storage_methods::timesheet_dir_row(), storage_methods::remotes_dir_row(),
    storage_methods::config_file_row(),   storage_methods::exists_row(),
    storage_methods::list_files_row(),    end_of_methods(),
};

}  // namespace

// The type object is built once, on the first call, and reused afterwards. python_backed_storage
// compares objects against this same object.
PyTypeObject* file_system_storage_type() {
  static PyTypeObject* type = make_value_type<Handle>(
      "drev_core", "FileSystemStorage",
      {doc_slot("The Python face of the directory-backed ledger storage."),
       methods_slot(file_system_storage_methods)});
  return type;
}

PyTypeObject* storage_type() {
  static PyTypeObject* type = make_value_type<Handle>(
      "drev_core", "Storage",
      {doc_slot("The Python view of a workspace's storage, for example to get directory paths."),
       methods_slot(storage_view_methods)});
  return type;
}

Ref wrap_storage(std::shared_ptr<Storage> storage) {
  return wrap<Handle>(storage_type(), std::move(storage));
}

// Py_IS_TYPE is an exact type test, so instances of Python subclasses of either class are still
// wrapped in PyStorage and reached through their methods.
std::shared_ptr<Storage> python_backed_storage(PyObject* object) {
  // The library's own storage objects are used directly: a directory storage
  // then keeps its ledger lock, and no call goes through Python.
  for (PyTypeObject* own : {file_system_storage_type(), storage_type()}) {
    if (Py_IS_TYPE(object, own)) return value_of<Handle>(object);
  }
  // Any other object, whatever its type, is accepted here. Its methods are only looked up when the
  // storage is used.
  return std::make_shared<PyStorage>(Ref::borrow(object));
}

}  // namespace drev::py
