#pragma once

// The exact TOML text of keys, strings and arrays of strings as plan files
// are written: each value in the plainest form that reads back unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace drev::toml_text {

// A string value: basic, literal, multi-line basic or multi-line literal,
// whichever fits first, else a basic (multi-line when it holds a line feed)
// string with escapes.
std::string string_value(std::string_view text);

// A key: bare when it is made of ASCII letters, digits, "_" and "-", else quoted.
std::string key(std::string_view text);

// An array of strings, on one line or (when `spread` and it has two or more
// elements) one element per line indented by four spaces.
std::string string_array(const std::vector<std::string>& items, bool spread);

}  // namespace drev::toml_text
