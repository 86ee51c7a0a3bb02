#include "python/path_arguments.hpp"

#include "core/base/text.hpp"

namespace drev::py {

namespace {

// The bytes a str stands for: UTF-8, with lone surrogates back to the bytes
// they escaped (os.fsencode with the UTF-8 file-system encoding).
std::string encoded(PyObject* text) {
  Ref bytes = check(PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape"));
  return {PyBytes_AS_STRING(bytes.get()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.get()))};
}

[[noreturn]] void refuse(PyObject* object, const char* param, const char* expected) {
  raise(PyExc_TypeError, cat("argument '", param, "': expected ", expected, ", got ",
                             type_name(object)));
}

bool is_path_like(PyObject* object) {
  // os.fspath looks the method up on the type, not on the instance.
  auto* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  return PyObject_HasAttrString(type, "__fspath__") == 1;
}

std::filesystem::path path_of(PyObject* object, const char* param, const char* expected) {
  if (PyUnicode_Check(object)) return encoded(object);
  // Plain bytes have no __fspath__: a path comes as text or as a path object.
  if (!is_path_like(object)) refuse(object, param, expected);
  // Its result is a str or bytes; os.fspath refuses anything else.
  Ref path = check(PyOS_FSPath(object));
  if (PyUnicode_Check(path.get())) return encoded(path.get());
  return std::string(PyBytes_AS_STRING(path.get()),
                     static_cast<size_t>(PyBytes_GET_SIZE(path.get())));
}

}  // namespace

std::filesystem::path to_path(PyObject* object, const char* param) {
  return path_of(object, param, "str or os.PathLike");
}

std::optional<std::filesystem::path> to_optional_path(PyObject* object, const char* param) {
  if (object == nullptr || object == Py_None) return std::nullopt;
  return path_of(object, param, "str, os.PathLike or None");
}

std::string to_path_text(PyObject* object, const char* param) {
  if (!PyUnicode_Check(object)) refuse(object, param, "str");
  return encoded(object);
}

}  // namespace drev::py
