/*
 * Implements the Python methods that FileSystemStorage and Storage share. Each one converts its
 * arguments, calls the core Storage behind the object's Handle, and converts the result back to
 * Python. Paths come back as str through a lossy UTF-8 decoding. File operations go through
 * run_file_operation, with RuntimeError as their exception type. Layout paths and exists have no
 * error outcome, so they go through surfacing_python_errors, which lets a Python-backed storage's
 * exception reach the caller.
 */
#include "python/storage_methods.hpp"

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "python/carried_error.hpp"
#include "python/convert.hpp"
#include "python/path_arguments.hpp"
#include "python/runtime_bridge.hpp"

namespace drev::py::storage_methods {

namespace {

// The methods here are registered only on the two Handle classes, so self always holds a shared
// handle, and it is dereferenced without a check.
const Storage& storage_of(PyObject* self) {
  return *value_of<Handle>(self);
}

// The decoding is lossy, so a path containing bytes that are not UTF-8 still yields a str instead
// of raising.
Ref path_text(const Path& path) {
  return str(lossy_utf8(path.native()));
}

// A Python-backed storage reports failures of base_dir() and exists(), which
// have no error outcome, as a carried Python exception.
template <Path (Storage::*Get)() const>
Ref layout_path(PyObject* self) {
  // Get points at one of Storage's const path getters, which lets all seven layout methods share
  // this body.
  return surfacing_python_errors([&] { return path_text((storage_of(self).*Get)()); });
}

// bytes, bytearray or any sequence of ints 0..255; a str is refused.
Bytes bytes_argument(PyObject* value, const char* param) {
  // bytes and bytearray are copied straight from their buffers; Py_SIZE gives the byte count for
  // either.
  if (PyBytes_Check(value) || PyByteArray_Check(value)) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(
        PyBytes_Check(value) ? PyBytes_AS_STRING(value) : PyByteArray_AS_STRING(value));
    return Bytes(begin, begin + Py_SIZE(value));
  }
  // A str is a sequence, so it has to be refused explicitly; otherwise "abc" would be read item by
  // item.
  if (PyUnicode_Check(value) || !PySequence_Check(value)) {
    raise(PyExc_TypeError,
          cat("argument '", param, "': expected a sequence of int, got ", type_name(value)));
  }
  Ref items = sequence_snapshot(value, "expected a sequence of int");
  Bytes bytes;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    // A non-int item is mapped to -1 so it fails the same range check. An int too large for long
    // also yields -1 and sets OverflowError, which PyErr_Clear drops so that only the TypeError
    // remains. For example, [1, 300] and [1, "a"] both fail at item 1.
    const long number = PyLong_Check(item) ? PyLong_AsLong(item) : -1;
    if (number < 0 || number > 255) {
      PyErr_Clear();
      raise(PyExc_TypeError,
            cat("argument '", param, "': item ", i, " is not an int in the range 0 to 255"));
    }
    bytes.push_back(static_cast<std::uint8_t>(number));
  }
  return bytes;
}

std::string text_argument(PyObject* value, const char* param) {
  return text_of(value, cat("argument '", param, "'"));
}

template <class T>
T run(Task<T> operation) {
  return run_file_operation(std::move(operation), PyExc_RuntimeError);
}

// These Params are built on every call rather than held in a static, because each caller supplies
// a different function name for the error messages.
Path one_path(const char* function, PyObject* args, PyObject* kwargs) {
  const Params<1> params{function, {"path"}};
  return to_path(parse_args(params, args, kwargs)[0], "path");
}

}  // namespace

Ref base_dir(PyObject* self) {
  return layout_path<&Storage::base_dir>(self);
}
Ref log_dir(PyObject* self) {
  return layout_path<&Storage::log_dir>(self);
}
Ref plan_dir(PyObject* self) {
  return layout_path<&Storage::plan_dir>(self);
}
Ref identity_dir(PyObject* self) {
  return layout_path<&Storage::identity_dir>(self);
}
Ref timesheet_dir(PyObject* self) {
  return layout_path<&Storage::timesheet_dir>(self);
}
Ref remotes_dir(PyObject* self) {
  return layout_path<&Storage::remotes_dir>(self);
}
Ref config_file(PyObject* self) {
  return layout_path<&Storage::config_file>(self);
}

Ref exists(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Path path = one_path("exists", args, kwargs);
  return surfacing_python_errors([&] { return boolean(storage_of(self).exists(path)); });
}

Ref list_files(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"list_files", {"dir", "pattern"}};
  const auto a = parse_args(params, args, kwargs);
  Path dir = to_path(a[0], "dir");
  // Part of a path too, so it may stand for bytes that are no UTF-8.
  std::string pattern = to_path_text(a[1], "pattern");
  const std::vector<Path> paths =
      run(storage_of(self).list_files(std::move(dir), std::move(pattern)));
  // The list is allocated at full size and each slot is filled once. PyList_SET_ITEM takes over
  // the released reference, so no slot is left holding an extra count.
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(paths.size())));
  for (size_t i = 0; i < paths.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), path_text(paths[i]).release());
  }
  return list;
}

Ref read_bytes(PyObject* self, PyObject* args, PyObject* kwargs) {
  // The storage's bytes are copied into a new Python bytes object of the same length.
  const Bytes data = run(storage_of(self).read_bytes(one_path("read_bytes", args, kwargs)));
  return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()),
                                         static_cast<Py_ssize_t>(data.size())));
}

Ref read_string(PyObject* self, PyObject* args, PyObject* kwargs) {
  return str(run(storage_of(self).read_string(one_path("read_string", args, kwargs))));
}

Ref write_bytes(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"write_bytes", {"path", "data"}};
  const auto a = parse_args(params, args, kwargs);
  Path path = to_path(a[0], "path");
  // data may be bytes, a bytearray or a sequence of ints from 0 to 255; it is converted before the
  // storage is called.
  Bytes data = bytes_argument(a[1], "data");
  run(storage_of(self).write_bytes(std::move(path), std::move(data)));
  return none();
}

Ref write_string(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"write_string", {"path", "data"}};
  const auto a = parse_args(params, args, kwargs);
  Path path = to_path(a[0], "path");
  // The error context is built as "argument 'data'", so a non-str value is reported under that
  // name.
  std::string data = text_argument(a[1], "data");
  run(storage_of(self).write_string(std::move(path), std::move(data)));
  return none();
}

// one_path receives the Python name "delete", so argument errors name the method as Python callers
// know it.
Ref delete_file(PyObject* self, PyObject* args, PyObject* kwargs) {
  run(storage_of(self).delete_file(one_path("delete", args, kwargs)));
  return none();
}

Ref create_dir_all(PyObject* self, PyObject* args, PyObject* kwargs) {
  run(storage_of(self).create_dir_all(one_path("create_dir_all", args, kwargs)));
  return none();
}

}  // namespace drev::py::storage_methods
