/*
 * Adapts a Python object to the Storage interface. Each operation takes the interpreter lock,
 * turns its paths and data into Python str or bytes, and calls the object's method through call().
 * It then checks the type of the returned value before converting it back. Failures become Result
 * errors that keep the Python exception as their cause, while base_dir and exists, which return
 * plain values, throw instead. Reads are held to the ledger file size limit and writes to the
 * ledger data size limit.
 */
#include "python/py_storage.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/storage/file_size_limit.hpp"
#include "python/carried_error.hpp"
#include "python/interpreter_lock.hpp"

namespace drev::py {

namespace {

constexpr const char* kInvalidPath = "Path contains invalid UTF-8";
constexpr const char* kInvalidDirectory = "Directory path contains invalid UTF-8";

// "TypeName: message" of the exception currently set, which is cleared.
std::string take_exception_text() {
  return CarriedPythonError::take_current().describe();
}

// Decoding with surrogateescape lets each byte that is not valid UTF-8 through as a lone surrogate
// instead of failing; a null Ref means the decode failed and left an exception set.
Ref text_argument(std::string_view text) {
  return Ref::steal(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// obj.<method>(args...), or the "Failed to call" error over the exception. A
// null argument is one whose making failed; its exception is the cause.
Result<Ref> call(PyObject* object, const char* method, std::initializer_list<PyObject*> args) {
  const bool arguments_made =
      std::none_of(args.begin(), args.end(), [](PyObject* arg) { return arg == nullptr; });
  Ref name = arguments_made ? Ref::steal(PyUnicode_FromString(method)) : Ref();
  Ref result;
  if (name) {
    // The vectorcall method form takes the receiver as the first element, followed by the
    // arguments: for call(o, "exists", {p}) the vector is {o, p} and its size is 2.
    std::vector<PyObject*> vector{object};
    vector.insert(vector.end(), args.begin(), args.end());
    result =
        Ref::steal(PyObject_VectorcallMethod(name.get(), vector.data(), vector.size(), nullptr));
  }
  if (!result) return fail(CarriedPythonError::error_from_current(cat("Failed to call ", method)));
  return result;
}

Result<Ref> path_argument(const Path& path, const char* invalid_message) {
  // Checked first because surrogateescape would otherwise carry invalid bytes into Python as
  // surrogates; such a path is refused with the given message instead.
  if (!is_valid_utf8(path.native())) return fail(invalid_message);
  return text_argument(path.native());
}

Result<std::string> text_result(PyObject* value) {
  // Only str or a subclass is accepted, and its UTF-8 view is copied into a std::string, so the
  // result outlives the Python object.
  if (!PyUnicode_Check(value)) return fail(cat("expected str, got ", Py_TYPE(value)->tp_name));
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return fail(take_exception_text());
  return std::string(data, static_cast<size_t>(size));
}

Result<std::vector<Path>> paths_result(PyObject* value) {
  // A str is itself a sequence of str, so it is excluded by name; otherwise "ab" would come back
  // as the two paths a and b.
  if (PyUnicode_Check(value) || !PySequence_Check(value)) {
    return fail(cat("expected a sequence of str, got ", Py_TYPE(value)->tp_name));
  }
  Ref items = Ref::steal(PySequence_Fast(value, "expected a sequence of str"));
  if (!items) return fail(take_exception_text());
  std::vector<Path> paths;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    paths.emplace_back(DREV_TRY(text_result(PySequence_Fast_GET_ITEM(items.get(), i))));
  }
  return paths;
}

// A reader's result must fit what a ledger file may hold, as the file system's do.
Result<void> within_size_limit(const char* method, size_t size) {
  return with_context(check_ledger_file_size(size),
                      cat(method, " returned more than a ledger file may hold"));
}

// The Python method's return value is ignored and only a failed call is reported; with no extra
// value the method gets the path alone.
Result<void> call_ignoring_result(PyObject* object, const char* method, const Path& path,
                                  PyObject* extra = nullptr) {
  InterpreterLock lock;
  Ref path_text = DREV_TRY(path_argument(path, kInvalidPath));
  if (extra == nullptr) {
    DREV_TRY(call(object, method, {path_text.get()}));
  } else {
    DREV_TRY(call(object, method, {path_text.get(), extra}));
  }
  return {};
}

}  // namespace

// Dropping the Python reference needs the interpreter lock, which the destroying thread need not
// hold.
PyStorage::~PyStorage() { release_under_interpreter_lock(object_); }

Path PyStorage::base_dir() const {
  InterpreterLock lock;
  Ref result = Ref::steal(PyObject_CallMethod(object_.get(), "base_dir", nullptr));
  if (!result)
    throw CarriedPythonError::caused_by_current(PyExc_RuntimeError, "Failed to call base_dir");
  auto text = text_result(result.get());
  if (!text) {
    // The type failure is set as the current exception so that caused_by_current takes it up below
    // the RuntimeError.
    PyErr_SetString(PyExc_TypeError, text.error().message().c_str());
    throw CarriedPythonError::caused_by_current(PyExc_RuntimeError, "base_dir must return str");
  }
  return Path(std::move(*text));
}

bool PyStorage::exists(const Path& path) const {
  InterpreterLock lock;
  if (!is_valid_utf8(path.native())) {
    throw CarriedPythonError::caused_by_current(PyExc_RuntimeError, kInvalidPath);
  }
  Ref path_text = text_argument(path.native());
  Ref result;
  if (path_text)
    result = Ref::steal(PyObject_CallMethod(object_.get(), "exists", "O", path_text.get()));
  if (!result)
    throw CarriedPythonError::caused_by_current(PyExc_RuntimeError, "Failed to call exists");
  // Only True or False is accepted; a truthy int or other object is refused rather than tested, so
  // the comparison with Py_True below is exact.
  if (!PyBool_Check(result.get())) {
    PyErr_Format(PyExc_TypeError, "expected bool, got %s", Py_TYPE(result.get())->tp_name);
    throw CarriedPythonError::caused_by_current(PyExc_RuntimeError, "exists must return bool");
  }
  return result.get() == Py_True;
}

Task<Bytes> PyStorage::read_bytes(Path path) const {
  InterpreterLock lock;
  auto path_text = path_argument(path, kInvalidPath);
  if (!path_text) co_return fail(std::move(path_text.error()));
  auto result = call(object_.get(), "read_bytes", {path_text->get()});
  if (!result) co_return fail(std::move(result.error()));
  PyObject* value = result->get();
  if (!PyBytes_Check(value)) {
    const std::string problem = cat("expected bytes, got ", Py_TYPE(value)->tp_name);
    // The inner error holds the type problem and the outer one repeats it after a prefix, so
    // raise_error, seeing the outer text end with the inner, adds no separate note.
    co_return fail(Error(problem).context(cat("read_bytes must return bytes: ", problem)));
  }
  DREV_CO_CHECK(within_size_limit("read_bytes", static_cast<size_t>(PyBytes_GET_SIZE(value))));
  const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(value));
  co_return Bytes(data, data + PyBytes_GET_SIZE(value));
}

Task<std::string> PyStorage::read_string(Path path) const {
  InterpreterLock lock;
  auto path_text = path_argument(path, kInvalidPath);
  if (!path_text) co_return fail(std::move(path_text.error()));
  auto result = call(object_.get(), "read_string", {path_text->get()});
  if (!result) co_return fail(std::move(result.error()));
  // The size check runs only on a str result; a failed conversion passes through with its context
  // added.
  auto text = with_context(text_result(result->get()), "read_string must return str");
  if (text) {
    DREV_CO_CHECK(within_size_limit("read_string", text->size()));
  }
  co_return text;
}

Task<void> PyStorage::write_bytes(Path path, Bytes data) const {
  // Checked before the lock is taken, so oversized data is refused without touching the
  // interpreter.
  DREV_CO_CHECK(check_ledger_data_size(data.size()));
  InterpreterLock lock;
  Ref bytes = Ref::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<Py_ssize_t>(data.size())));
  co_return call_ignoring_result(object_.get(), "write_bytes", path, bytes.get());
}

Task<void> PyStorage::write_string(Path path, std::string text) const {
  DREV_CO_CHECK(check_ledger_data_size(text.size()));
  InterpreterLock lock;
  Ref value = text_argument(text);
  co_return call_ignoring_result(object_.get(), "write_string", path, value.get());
}

Task<void> PyStorage::delete_file(Path path) const {
  // The Python method is named delete, not delete_file.
  co_return call_ignoring_result(object_.get(), "delete", path);
}

Task<void> PyStorage::create_dir_all(Path path) const {
  co_return call_ignoring_result(object_.get(), "create_dir_all", path);
}

Task<std::vector<Path>> PyStorage::list_files(Path dir, std::string pattern) const {
  InterpreterLock lock;
  auto dir_text = path_argument(dir, kInvalidDirectory);
  if (!dir_text) co_return fail(std::move(dir_text.error()));
  Ref pattern_text = text_argument(pattern);
  auto result = call(object_.get(), "list_files", {dir_text->get(), pattern_text.get()});
  if (!result) co_return fail(std::move(result.error()));
  co_return with_context(paths_result(result->get()), "list_files must return list of str");
}

}  // namespace drev::py
