/*
 * Text steps of writing a log file. Values and comments are escaped so each stays on one line.
 * Durations are spelled out in words. "--key = value" lines are turned into comments, and keys are
 * padded to one width. Each step takes and returns plain text. align_keys splits on '\n' and
 * rejoins with the same separators, so the line count is kept.
 */
#include "core/models/log_file_text.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/base/text.hpp"

namespace drev::log_file {

namespace {

// TOML allows no raw control character in strings or comments except tab.
bool is_forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

void append_control_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\b': out += "\\b"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
}

std::string with_unit(long long count, std::string_view unit) {
  // "s" is added unless the count is exactly 1: 0 seconds, 1 second, 2 seconds.
  return cat(count, " ", unit, count == 1 ? "" : "s");
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  // Text ending in '\n' yields a final empty line, and empty text yields one empty line, so
  // rejoining with '\n' restores it exactly.
  while (true) {
    const size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return lines;
    begin = end + 1;
  }
}

bool is_key_line(std::string_view line) {
  // Header lines such as [[session]] have no '=' and are not key lines.
  return line.find('=') != std::string_view::npos && !trim(line).starts_with('#');
}

// Whether the character at `pos` lies inside a double-quoted string. An "="
// there belongs to a value, and padding around it would change the value.
bool inside_string(std::string_view line, size_t pos) {
  bool inside = false;
  for (size_t i = 0; i < pos; ++i) {
    // A backslash inside a string skips the next character, so \" does not close it; an unquoted
    // '#' starts a comment, and nothing after it is inside a string.
    if (inside && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      inside = !inside;
    } else if (!inside && line[i] == '#') {
      return false;
    }
  }
  return inside;
}

}  // namespace

std::string quoted(std::string_view value) {
  std::string out = "\"";
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (is_forbidden_control(c)) {
      append_control_escape(out, c);
    } else {
      out += ch;
    }
  }
  return out + '"';
}

std::string comment_text(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_forbidden_control(c)) {
      append_control_escape(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string duration_text(long long total) {
  // For 3725 seconds: hours 1, minutes 125/60 = 2, seconds 5, giving "1 hour, 2 minutes and 5
  // seconds".
  const long long hours = total / 3600;
  const long long minutes = total % 3600 / 60;
  const long long seconds = total % 60;
  if (total < 60) return with_unit(seconds, "second");
  if (total < 3600) {
    if (seconds == 0) return with_unit(minutes, "minute");
    return cat(with_unit(minutes, "minute"), " and ", with_unit(seconds, "second"));
  }
  const std::string h = with_unit(hours, "hour");
  if (minutes == 0 && seconds == 0) return h;
  if (minutes == 0) return cat(h, " and ", with_unit(seconds, "second"));
  if (seconds == 0) return cat(h, " and ", with_unit(minutes, "minute"));
  return cat(h, ", ", with_unit(minutes, "minute"), " and ", with_unit(seconds, "second"));
}

std::string comment_out_derived_lines(std::string text) {
  // (?m) lets ^ and $ match at every line; the capture keeps all after the two dashes, so
  // "--duration = x" becomes "# duration = x".
  static const RE2 derived_value(R"((?m)^--([a-zA-Z_-][a-zA-Z0-9_-]*\s*=\s*.+)$)", [] {
    RE2::Options options;
    options.set_log_errors(false);
    return options;
  }());
  RE2::GlobalReplace(&text, derived_value, "# \\1");
  return text;
}

std::string align_keys(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  size_t width = 0;
  // The widest trimmed key sets the width, counted even on lines the second pass leaves unchanged.
  for (std::string_view line : lines) {
    if (is_key_line(line)) width = std::max(width, trim(line.substr(0, line.find('='))).size());
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    const std::string_view line = lines[i];
    const size_t equals = line.find('=');
    const bool single_equals =
        equals != std::string_view::npos && line.find('=', equals + 1) == std::string_view::npos;
    // A line with a second '=', or whose '=' is inside a string, is copied as is, since splitting
    // it at the first '=' could change a value.
    if (!is_key_line(line) || !single_equals || inside_string(line, equals)) {
      out += line;
      continue;
    }
    const std::string_view key = trim(line.substr(0, equals));
    out += key;
    // Width 8 and key "id" give "id", six spaces, then " = ".
    out.append(width - key.size(), ' ');
    out += " = ";
    out += trim(line.substr(equals + 1));
  }
  return out;
}

}  // namespace drev::log_file
