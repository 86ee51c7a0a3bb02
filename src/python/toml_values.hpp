#pragma once

// TOML values as Python values and back.

#include <toml++/toml.h>

#include <memory>

#include "python/py.hpp"

namespace drev::py {

using TomlNode = std::unique_ptr<toml::node>;

// str, int, float, bool, list and dict for the matching TOML kinds; dates and
// times as datetime.date, datetime.time and datetime.datetime (aware when the
// TOML value has an offset).
Ref python_dict_of(const toml::table& table);

// The TOML form of str, int, float, bool, list, tuple and dict (with str
// keys) values; ValueError for anything else.
TomlNode toml_node_of(PyObject* value);

}  // namespace drev::py
