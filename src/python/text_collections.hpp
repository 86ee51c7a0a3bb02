#pragma once

// Lists and maps of texts between Python and the core: strict forms for
// arguments, lenient forms for dict readers that fall back to a default.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "python/py.hpp"

namespace drev::py {

using TextMap = std::map<std::string, std::string>;

// A dict of str to str (TypeError naming `param` otherwise).
TextMap to_text_map(PyObject* object, const char* param);

// The texts of a sequence of str; nothing for a str or for anything else
// that is not a sequence of str.
std::optional<std::vector<std::string>> try_text_list(PyObject* object);
// The items of a dict of str to str; nothing for anything else.
std::optional<TextMap> try_text_map(PyObject* object);

Ref str_dict(const TextMap& map);

}  // namespace drev::py
