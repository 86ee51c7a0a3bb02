#include "core/models/toml_text.hpp"

#include <algorithm>
#include <cstdio>

namespace drev::toml_text {

namespace {

// TOML strings allow no raw control character but tab and (in the
// multi-line forms) line feed.
bool is_control(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return (c < 0x20 && ch != '\t' && ch != '\n') || c == 0x7F;
}

bool has(std::string_view text, char ch) { return text.find(ch) != std::string_view::npos; }
bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), is_control);
}

bool is_bare_key(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
  });
}

// The escape of a character that a basic string cannot hold raw; empty for
// one it can.
std::string escape_of(char ch) {
  switch (ch) {
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    default: break;
  }
  if (is_control(ch)) {
    char buf[8];
    const auto code = static_cast<unsigned>(static_cast<unsigned char>(ch));
    std::snprintf(buf, sizeof buf, "\\u%04X", code);
    return buf;
  }
  return {};
}

std::string escaped_single_line(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') {
      out += "\\\"";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (std::string escape = escape_of(ch); !escape.empty()) {
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + '"';
}

// Line feeds stay; every third double quote in a row is escaped so that no
// run of three closes the string early.
std::string escaped_multi_line(std::string_view text) {
  std::string out = "\"\"\"\n";
  int quotes_in_row = 0;
  for (char ch : text) {
    if (ch == '"') {
      if (++quotes_in_row == 3) {
        out += "\\\"";
        quotes_in_row = 0;
      } else {
        out += ch;
      }
      continue;
    }
    quotes_in_row = 0;
    if (std::string escape = escape_of(ch); !escape.empty()) {
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"\"\"";
}

std::string delimited(std::string_view delimiter, std::string_view text) {
  std::string out(delimiter);
  // A line feed right after the opening delimiter is dropped by readers, so
  // text that holds line feeds starts on the next line.
  if (delimiter.size() == 3 && has(text, '\n')) out += '\n';
  out += text;
  out += delimiter;
  return out;
}

}  // namespace

std::string string_value(std::string_view text) {
  const bool control = has_control(text);
  const bool line_feed = has(text, '\n');
  const bool backslash = has(text, '\\');
  if (!control && !backslash && !has(text, '"') && !line_feed) return delimited("\"", text);
  if (!control && !has(text, '\'') && !line_feed) return delimited("'", text);
  if (!control && !backslash && !has(text, "\"\"\"")) return delimited("\"\"\"", text);
  if (!control && !has(text, "'''")) return delimited("'''", text);
  return line_feed ? escaped_multi_line(text) : escaped_single_line(text);
}

std::string key(std::string_view text) {
  if (is_bare_key(text)) return std::string(text);
  // A literal key is a single line: a line feed rules it out as any control does.
  const bool literal_fits = (has(text, '"') || has(text, '\\')) && !has(text, '\'') &&
                            !has_control(text) && !has(text, '\n');
  return literal_fits ? delimited("'", text) : escaped_single_line(text);
}

std::string string_array(const std::vector<std::string>& items, bool spread) {
  std::string out = "[";
  if (spread && items.size() >= 2) {
    for (const std::string& item : items) out += "\n    " + string_value(item) + ",";
    return out + "\n]";
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += string_value(items[i]);
  }
  return out + "]";
}

}  // namespace drev::toml_text
