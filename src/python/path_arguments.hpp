#pragma once

// File-system paths coming in from Python: a str or any os.PathLike, as the
// os functions take them.

#include <filesystem>
#include <optional>
#include <string>

#include "python/py.hpp"

namespace drev::py {

// A path from a str or an os.PathLike, used as given (no "~" expansion, not
// made absolute). Bytes that __fspath__ returns are the path itself; in a str,
// lone surrogates stand for bytes that are no UTF-8, as os.fsencode reads them.
// Anything else, plain bytes too, is a TypeError naming `param`.
std::filesystem::path to_path(PyObject* object, const char* param);
// None, or a path as to_path.
std::optional<std::filesystem::path> to_optional_path(PyObject* object, const char* param);
// The bytes a str stands for, read like a path but from a str only: a text
// that becomes part of a path (a glob pattern) without being one.
std::string to_path_text(PyObject* object, const char* param);

}  // namespace drev::py
