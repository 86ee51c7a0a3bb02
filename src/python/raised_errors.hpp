#pragma once

// Core errors becoming Python exceptions. The exception's message is the
// error's outermost message (after a wrapper's prefix, if any); each
// inner message that text does not already carry is attached as a note
// "Caused by: <message>", outermost first, so that a traceback shows why. A
// Python exception that a storage or plugin raised on the way becomes the
// __cause__.

#include <string_view>
#include <type_traits>
#include <utility>

#include "core/base/error.hpp"
#include "python/py.hpp"

namespace drev::py {

// Raises `type` with the outermost message of `error`.
[[noreturn]] void raise_error(PyObject* type, const Error& error);
// Raises `type` with `prefix` followed by the outermost message of `error`.
[[noreturn]] void raise_error(PyObject* type, std::string_view prefix, const Error& error);

// The value of a successful result; otherwise raises `type` as raise_error.
template <class T>
T unwrap(Result<T> result, PyObject* type) {
  if (!result) raise_error(type, result.error());
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace drev::py
