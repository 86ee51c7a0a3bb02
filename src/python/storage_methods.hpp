/*
 * Declares the shared method bodies and, for each one, an inline function that returns its
 * method-table row with name, text signature and docstring, so both classes' tables list identical
 * entries from one place. The "name($self, ...)\n--\n\n" prefix of each docstring is the form
 * CPython reads as __text_signature__, which gives inspect.signature the parameter names. Each row
 * function returns a fresh PyMethodDef by value, which is copied into the tables.
 */
#pragma once

// The methods shared by the Python classes FileSystemStorage and Storage,
// both of which hold a shared handle of a core storage.

#include <memory>

#include "core/storage/storage.hpp"
#include "python/py.hpp"

namespace drev::py::storage_methods {

using Handle = std::shared_ptr<Storage>;

// The seven getters take nothing but self; the remaining methods accept positional and keyword
// arguments, parsed by name.
Ref base_dir(PyObject* self);
Ref log_dir(PyObject* self);
Ref plan_dir(PyObject* self);
Ref identity_dir(PyObject* self);
Ref timesheet_dir(PyObject* self);
Ref remotes_dir(PyObject* self);
Ref config_file(PyObject* self);
Ref exists(PyObject* self, PyObject* args, PyObject* kwargs);
Ref list_files(PyObject* self, PyObject* args, PyObject* kwargs);
Ref read_bytes(PyObject* self, PyObject* args, PyObject* kwargs);
Ref read_string(PyObject* self, PyObject* args, PyObject* kwargs);
Ref write_bytes(PyObject* self, PyObject* args, PyObject* kwargs);
Ref write_string(PyObject* self, PyObject* args, PyObject* kwargs);
Ref delete_file(PyObject* self, PyObject* args, PyObject* kwargs);
Ref create_dir_all(PyObject* self, PyObject* args, PyObject* kwargs);

// Method-table rows, with text signatures and docstrings.
inline PyMethodDef base_dir_row() {
  return method<base_dir>("base_dir",
                          "base_dir($self)\n--\n\n"
                          "Get the base directory (the drev ledger directory)\n\n"
                          "This is ~/.drev by default, or the directory named by DREV_DIR.");
}
inline PyMethodDef log_dir_row() {
  return method<log_dir>("log_dir", "log_dir($self)\n--\n\nGet the log directory");
}
inline PyMethodDef plan_dir_row() {
  return method<plan_dir>("plan_dir", "plan_dir($self)\n--\n\nGet the plan directory");
}
inline PyMethodDef identity_dir_row() {
  return method<identity_dir>("identity_dir",
                              "identity_dir($self)\n--\n\nGet the identity directory");
}
inline PyMethodDef timesheet_dir_row() {
  return method<timesheet_dir>("timesheet_dir",
                               "timesheet_dir($self)\n--\n\nGet the timesheet directory");
}
inline PyMethodDef remotes_dir_row() {
  return method<remotes_dir>("remotes_dir", "remotes_dir($self)\n--\n\nGet the remotes directory");
}
inline PyMethodDef config_file_row() {
  return method<config_file>("config_file", "config_file($self)\n--\n\nGet the config file path");
}
inline PyMethodDef exists_row() {
  return method<exists>("exists", "exists($self, path)\n--\n\nCheck if a file exists");
}
inline PyMethodDef list_files_row() {
  return method<list_files>("list_files",
                            "list_files($self, dir, pattern)\n--\n\nList files matching a pattern");
}
inline PyMethodDef read_bytes_row() {
  return method<read_bytes>("read_bytes", "read_bytes($self, path)\n--\n\nRead file as bytes");
}
inline PyMethodDef read_string_row() {
  return method<read_string>("read_string", "read_string($self, path)\n--\n\nRead file as string");
}
inline PyMethodDef write_bytes_row() {
  return method<write_bytes>("write_bytes",
                             "write_bytes($self, path, data)\n--\n\nWrite bytes to file");
}
inline PyMethodDef write_string_row() {
  return method<write_string>("write_string",
                              "write_string($self, path, data)\n--\n\nWrite string to file");
}
// The Python method is named "delete", while the C++ function is delete_file, because delete is a
// reserved word in C++.
inline PyMethodDef delete_row() {
  return method<delete_file>("delete", "delete($self, path)\n--\n\nDelete a file");
}
inline PyMethodDef create_dir_all_row() {
  return method<create_dir_all>(
      "create_dir_all",
      "create_dir_all($self, path)\n--\n\nCreate directory and all parent directories");
}

}  // namespace drev::py::storage_methods
