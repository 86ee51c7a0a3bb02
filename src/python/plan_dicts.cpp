// Plans and hints as Python dicts and back.

#include "core/base/text.hpp"
#include "python/convert.hpp"
#include "python/plan.hpp"
#include "python/text_collections.hpp"

namespace drev::py {

namespace {

// mapping[key], or nothing when the key is missing.
Ref optional_item(PyObject* mapping, const char* key) {
  // PyMapping_GetItemString accepts any mapping and returns a new reference. A KeyError means the
  // key is absent and is cleared, while any other error stays set and is thrown as PythonError.
  PyObject* value = PyMapping_GetItemString(mapping, key);
  if (value != nullptr) return Ref::steal(value);
  if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw PythonError{};
  PyErr_Clear();
  return {};
}

// Reads the fields of one hint mapping. number_ is the hint's 1-based position and appears in
// every message. mapping_ is borrowed, so the caller keeps the mapping alive while reading.
class HintReader {
 public:
  HintReader(PyObject* mapping, size_t number) : mapping_(mapping), number_(number) {}

  std::string title() const {
    Ref value = optional_item(mapping_, "title");
    // Both a missing title and a non-str title raise ValueError, not KeyError or TypeError.
    if (!value) fault(cat("missing field `title` in hint ", number_));
    if (!PyUnicode_Check(value.get())) wrong_type("title", "str", value.get());
    return text_of(value.get(), "title");
  }

  std::optional<std::string> optional_text(const char* key) const {
    Ref value = optional_item(mapping_, key);
    // An absent key and None both give an empty optional.
    if (!value || value.get() == Py_None) return std::nullopt;
    if (!PyUnicode_Check(value.get())) wrong_type(key, "str or None", value.get());
    return text_of(value.get(), key);
  }

  std::vector<std::string> trackers() const {
    Ref value = optional_item(mapping_, "trackers");
    if (!value) return {};
    // A str counts as a sequence but is refused, so "abc" is not read as three trackers.
    if (PyUnicode_Check(value.get()) || !PySequence_Check(value.get())) {
      wrong_type("trackers", "a sequence of str", value.get());
    }
    // The snapshot fixes the items, so the loop indexes a stable list or tuple.
    Ref items = sequence_snapshot(value.get(), "expected a sequence");
    std::vector<std::string> texts;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
      PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
      if (!PyUnicode_Check(item)) {
        // The item index is 0-based while the hint number is 1-based. For example, the first
        // tracker of the first hint is reported as "hint 1 item 0".
        fault(cat("invalid type for field `trackers` in hint ", number_, " item ", i,
                  ": expected str, got ", type_name(item)));
      }
      texts.push_back(text_of(item, "tracker"));
    }
    return texts;
  }

 private:
  // Every fault of a hint's fields is a ValueError.
  [[noreturn]] static void fault(const std::string& message) { raise(PyExc_ValueError, message); }
  [[noreturn]] void wrong_type(const char* key, const char* expected, PyObject* found) const {
    fault(cat("invalid type for field `", key, "` in hint ", number_, ": expected ", expected,
              ", got ", type_name(found)));
  }

  PyObject* mapping_;
  size_t number_;
};

void set_if_present(PyObject* dict, const char* key, const std::optional<std::string>& text) {
  if (text) set_item(dict, key, str(*text));
}

void set_if_any(PyObject* dict, const char* key, const std::vector<std::string>& items) {
  if (!items.empty()) set_item(dict, key, str_list(items));
}

// The form used inside as_dict: absent optional fields and empty trackers are left out, unlike
// hint_view.
Ref hint_dict(const SessionHint& hint) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "title", str(hint.title));
  set_if_present(dict.get(), "role", hint.role);
  set_if_present(dict.get(), "impact", hint.impact);
  set_if_present(dict.get(), "mode", hint.mode);
  set_if_present(dict.get(), "subject", hint.subject);
  set_if_any(dict.get(), "trackers", hint.trackers);
  return dict;
}

bool is_mapping(PyObject* object) {
  // Plain dicts skip the import. Any other object is checked with isinstance against
  // collections.abc.Mapping, which is imported on each such call.
  if (PyDict_Check(object)) return true;
  Ref abc = check(PyImport_ImportModule("collections.abc"));
  Ref mapping = check(PyObject_GetAttrString(abc.get(), "Mapping"));
  return check_status(PyObject_IsInstance(object, mapping.get())) == 1;
}

}  // namespace

std::vector<SessionHint> hints_of(PyObject* sequence) {
  // Refuses a str as well as non-sequences, with TypeError. Faults within the items are ValueError
  // instead.
  if (PyUnicode_Check(sequence) || !PySequence_Check(sequence)) {
    raise(PyExc_TypeError, cat("argument 'hints': expected a sequence of mappings, got ",
                               type_name(sequence)));
  }
  Ref items = check(PySequence_Fast(sequence, "expected a sequence"));
  std::vector<SessionHint> hints;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    // Taking a reference keeps the item alive while the reader borrows it.
    Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(items.get(), i));
    // Hints are numbered from 1 in messages, so the first item is "hint 1".
    const auto number = static_cast<size_t>(i) + 1;
    if (!is_mapping(item.get())) {
      raise(PyExc_ValueError, cat("invalid type for hint ", number, ": expected a mapping, got ",
                                  type_name(item.get())));
    }
    const HintReader reader(item.get(), number);
    // The designated initializers run in order, so fields are checked as title, role, impact,
    // mode, subject, trackers, and the first fault in that order is the one raised.
    hints.push_back(SessionHint{
        .title = reader.title(),
        .role = reader.optional_text("role"),
        .impact = reader.optional_text("impact"),
        .mode = reader.optional_text("mode"),
        .subject = reader.optional_text("subject"),
        .trackers = reader.trackers(),
    });
  }
  return hints;
}

// Every key is always present, with None for an absent optional field and an empty list for no
// trackers.
Ref hint_view(const SessionHint& hint) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "title", str(hint.title));
  set_item(dict.get(), "role", from_optional_text(hint.role));
  set_item(dict.get(), "subject", from_optional_text(hint.subject));
  set_item(dict.get(), "impact", from_optional_text(hint.impact));
  set_item(dict.get(), "mode", from_optional_text(hint.mode));
  set_item(dict.get(), "trackers", str_list(hint.trackers));
  return dict;
}

Ref plan_dict(const Plan& plan) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "source", str(plan.source));
  // Dates are written as text by format_date, not as date objects.
  set_item(dict.get(), "valid_from", str(format_date(plan.valid_from)));
  if (plan.valid_until) set_item(dict.get(), "valid_until", str(format_date(*plan.valid_until)));
  // Empty lists and an empty tracker map are left out, as is a missing valid_until.
  set_if_any(dict.get(), "roles", plan.roles);
  set_if_any(dict.get(), "modes", plan.modes);
  set_if_any(dict.get(), "impacts", plan.impacts);
  set_if_any(dict.get(), "subjects", plan.subjects);
  if (!plan.trackers.empty()) set_item(dict.get(), "trackers", str_dict(plan.trackers));
  if (!plan.hints.empty()) {
    Ref hints = check(PyList_New(0));
    for (const SessionHint& hint : plan.hints) {
      // check_status turns a failed append into a thrown error.
      check_status(PyList_Append(hints.get(), hint_dict(hint).get()));
    }
    set_item(dict.get(), "hints", hints);
  }
  return dict;
}

}  // namespace drev::py
