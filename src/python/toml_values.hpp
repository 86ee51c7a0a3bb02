#pragma once

// TOML values as Python values and back.

#include <toml++/toml.h>

#include <memory>

#include "python/py.hpp"

namespace drev::py {

using TomlNode = std::unique_ptr<toml::node>;

// How TOML dates, times and date-times reach Python.
enum class TomlDates {
  // datetime.date, datetime.time and datetime.datetime (aware when the TOML
  // value has an offset).
  AsDatetime,
  // {"$__toml_private_datetime": "<the value's TOML text>"}: the form plugins
  // and remote configs are handed, which keeps the value exactly as written.
  AsTaggedText,
};

// str, int, float, bool, list and dict for the matching TOML kinds; dates and
// times as `dates` says.
Ref python_dict_of(const toml::table& table, TomlDates dates = TomlDates::AsDatetime);

// The TOML form of str, int, float, bool, list, tuple and dict (with str
// keys) values; ValueError for anything else.
TomlNode toml_node_of(PyObject* value);

}  // namespace drev::py
