#pragma once

#include <string>
#include <string_view>

// The text-level steps of writing a log file, kept apart from the log record
// so each can be checked on its own.
namespace drev::log_file {

// A TOML basic string: in double quotes, with quotes, backslashes and control
// characters (other than tab) escaped. Text without those characters appears
// between the quotes byte for byte.
std::string quoted(std::string_view value);

// Text for a "# ..." comment: control characters (other than tab) escaped, so
// the comment stays on one line and the file stays valid TOML.
std::string comment_text(std::string_view text);

// "1 hour, 2 minutes and 5 seconds" and its shorter forms, for a signed
// number of whole seconds.
std::string duration_text(long long seconds);

// Rewrites every "--key = value" line as the comment "# key = value".
std::string comment_out_derived_lines(std::string text);

// Pads the keys of "key = value" lines to a common width.
std::string align_keys(std::string_view text);

}  // namespace drev::log_file
