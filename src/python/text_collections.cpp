/*
 * Converts between Python dicts or sequences of str and the core's TextMap and string vectors, in
 * both directions. to_text_map raises a TypeError naming the argument, while the try_ forms return
 * nothing on any mismatch.
 */
#include "python/text_collections.hpp"

#include "core/base/text.hpp"

namespace drev::py {

namespace {

// The entries of `dict` when every key and value is a str.
std::optional<TextMap> text_entries(PyObject* dict) {
  TextMap map;
  for (const auto [key, value] : DictEntries(dict)) {
    // A single non-str key or value rejects the whole dict.
    if (!PyUnicode_Check(key) || !PyUnicode_Check(value)) return std::nullopt;
    map.insert_or_assign(text_of(key, "key"), text_of(value, "value"));
  }
  return map;
}

}  // namespace

TextMap to_text_map(PyObject* object, const char* param) {
  if (!PyDict_Check(object)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected dict, got ", type_name(object)));
  }
  auto map = text_entries(object);
  if (!map) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected a dict of str to str"));
  }
  return std::move(*map);
}

std::optional<std::vector<std::string>> try_text_list(PyObject* object) {
  if (PyUnicode_Check(object) || !PySequence_Check(object)) return std::nullopt;
  Ref items = sequence_snapshot(object, "expected a sequence");
  std::vector<std::string> texts;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    // A single non-str item rejects the whole sequence: ["a", 1] gives nothing, and an empty list
    // gives an empty vector.
    if (!PyUnicode_Check(item)) return std::nullopt;
    texts.push_back(text_of(item, "item"));
  }
  return texts;
}

std::optional<TextMap> try_text_map(PyObject* object) {
  if (!PyDict_Check(object)) return std::nullopt;
  return text_entries(object);
}

// Keys come out in the TextMap's sorted order, not in the order they were inserted.
Ref str_dict(const TextMap& map) {
  Ref dict = check(PyDict_New());
  for (const auto& [key, value] : map) {
    check_status(PyDict_SetItem(dict.get(), str(key).get(), str(value).get()));
  }
  return dict;
}

}  // namespace drev::py
