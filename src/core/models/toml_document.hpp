#pragma once

// Reading TOML files that people edit by hand (daily logs, config.toml).

#include <toml++/toml.h>

#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace drev {

// The document in `text`, or the reader's message with its line and column.
// The reader builds a table for every part of a dotted key and recurses
// through them, so a key of some ten thousand parts would overflow the stack;
// a text whose dotted keys have more than 1000 dots in all is refused.
Result<toml::table> parse_toml_document(std::string_view text);

// `message` followed by " (line L, column C)" for a node read from a text.
std::string located(std::string message, const toml::node& node);

}  // namespace drev
