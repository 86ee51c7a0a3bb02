// A strict reader of the log file layout that the writer produces: comment
// and blank lines, "key = value" lines with bare keys, basic strings,
// integers, arrays of basic strings (over several lines, with comments) and
// [[session]] headers. Anything else, an error included, is left to the
// general reader, so every message stays the general reader's.

#include <charconv>
#include <variant>

#include "core/base/utf8.hpp"
#include "core/models/log_file_tables.hpp"

namespace drev::log_file {

namespace {

// The values of a table, with the interface session_from_table reads.
struct FlatText {
  std::string value;
  const std::string& get() const { return value; }
  const FlatText* as_string() const { return this; }
};

struct FlatInteger {
  std::int64_t value;
  std::int64_t get() const { return value; }
};

using FlatArray = std::vector<FlatText>;

struct FlatNode {
  std::variant<FlatText, FlatInteger, FlatArray> value;
  const FlatText* as_string() const { return std::get_if<FlatText>(&value); }
  const FlatInteger* as_integer() const { return std::get_if<FlatInteger>(&value); }
  const FlatArray* as_array() const { return std::get_if<FlatArray>(&value); }
};

class FlatTable {
 public:
  const FlatNode* get(std::string_view key) const {
    for (const auto& [name, node] : entries_) {
      if (name == key) return &node;
    }
    return nullptr;
  }
  // False for a key given twice, which the general reader reports, and for
  // more keys than a written table holds: lookups here are linear, so a
  // table of thousands goes to the general reader, which indexes its keys.
  bool add(std::string_view key, FlatNode node) {
    constexpr std::size_t kMostKeys = 64;
    if (entries_.size() >= kMostKeys || get(key) != nullptr) return false;
    entries_.emplace_back(key, std::move(node));
    return true;
  }

 private:
  std::vector<std::pair<std::string_view, FlatNode>> entries_;
};

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Every step answers false (or nothing) for text it does not accept.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool next_is(std::string_view word) const { return text_.substr(pos_, word.size()) == word; }
  void advance(std::size_t count) { pos_ += count; }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }

  // From "#" to the end of the line, which stays unread.
  bool skip_comment() {
    while (!at_end() && peek() != '\n') {
      if (is_control(peek()) && peek() != '\t') return false;
      ++pos_;
    }
    return true;
  }

  // Blanks, an optional comment and the line break (or the end).
  bool end_of_line() {
    skip_blanks();
    if (!at_end() && peek() == '#' && !skip_comment()) return false;
    if (at_end()) return true;
    if (peek() != '\n') return false;
    ++pos_;
    return true;
  }

  std::string_view bare_key() {
    const std::size_t begin = pos_;
    while (!at_end() && is_bare_key_char(peek())) ++pos_;
    return text_.substr(begin, pos_ - begin);
  }

  std::optional<FlatNode> value() {
    if (at_end()) return std::nullopt;
    if (peek() == '"') {
      auto text = basic_string();
      if (!text) return std::nullopt;
      return FlatNode{std::move(*text)};
    }
    if (peek() == '[') {
      auto array = string_array();
      if (!array) return std::nullopt;
      return FlatNode{std::move(*array)};
    }
    auto integer = decimal_integer();
    if (!integer) return std::nullopt;
    return FlatNode{*integer};
  }

 private:
  std::optional<FlatText> basic_string() {
    if (next_is("\"\"\"")) return std::nullopt;  // a multi-line string
    ++pos_;
    FlatText out;
    while (true) {
      const std::size_t run = pos_;
      while (!at_end() && peek() != '"' && peek() != '\\' && !is_control(peek())) ++pos_;
      out.value.append(text_.substr(run, pos_ - run));
      if (at_end() || is_control(peek())) return std::nullopt;
      if (peek() == '"') {
        ++pos_;
        return out;
      }
      if (!escape(out.value)) return std::nullopt;
    }
  }

  bool escape(std::string& out) {
    ++pos_;  // the backslash
    if (at_end()) return false;
    const char kind = peek();
    ++pos_;
    switch (kind) {
      case 'b': out += '\b'; return true;
      case 't': out += '\t'; return true;
      case 'n': out += '\n'; return true;
      case 'f': out += '\f'; return true;
      case 'r': out += '\r'; return true;
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case 'u': return code_point(4, out);
      case 'U': return code_point(8, out);
      default: return false;
    }
  }

  bool code_point(std::size_t digits, std::string& out) {
    if (pos_ + digits > text_.size()) return false;
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int digit = hex_value(text_[pos_ + i]);
      if (digit < 0) return false;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    pos_ += digits;
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    append_utf8(out, code);
    return true;
  }

  // Blank space, line breaks and comments between array elements.
  bool skip_array_space() {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n') {
        ++pos_;
      } else if (c == '#') {
        if (!skip_comment()) return false;
      } else {
        return true;
      }
    }
    return false;
  }

  std::optional<FlatArray> string_array() {
    ++pos_;
    FlatArray array;
    while (true) {
      if (!skip_array_space()) return std::nullopt;
      if (peek() == ']') break;
      if (peek() != '"') return std::nullopt;
      auto element = basic_string();
      if (!element) return std::nullopt;
      array.push_back(std::move(*element));
      if (!skip_array_space()) return std::nullopt;
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != ']') {
        return std::nullopt;
      }
    }
    ++pos_;
    return array;
  }

  // "0", or digits without a leading zero, optionally negative.
  std::optional<FlatInteger> decimal_integer() {
    const std::size_t begin = pos_;
    if (peek() == '-') ++pos_;
    const std::size_t digits = pos_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    const std::size_t count = pos_ - digits;
    if (count == 0 || count > 18 || (count > 1 && text_[digits] == '0')) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text_.data() + begin, text_.data() + pos_, value);
    return FlatInteger{value};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Log> read_fast(std::string_view text) {
  if (!is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  Scanner scan(text);
  FlatTable root;
  std::vector<FlatTable> sessions;
  while (true) {
    scan.skip_blanks();
    if (scan.at_end()) break;
    if (scan.peek() == '\n') {
      scan.advance(1);
      continue;
    }
    if (scan.peek() == '#' || scan.peek() == '[') {
      if (scan.peek() == '[') {
        if (!scan.next_is("[[session]]")) return std::nullopt;
        scan.advance(std::string_view("[[session]]").size());
        sessions.emplace_back();
      }
      if (!scan.end_of_line()) return std::nullopt;
      continue;
    }
    const std::string_view key = scan.bare_key();
    if (key.empty()) return std::nullopt;
    scan.skip_blanks();
    if (scan.at_end() || scan.peek() != '=') return std::nullopt;
    scan.advance(1);
    scan.skip_blanks();
    auto node = scan.value();
    if (!node) return std::nullopt;
    // A root "session" or "timeline" key competes with the session tables.
    const bool in_root = sessions.empty();
    if (in_root && (key == "session" || key == "timeline")) return std::nullopt;
    FlatTable& table = in_root ? root : sessions.back();
    if (!table.add(key, std::move(*node)) || !scan.end_of_line()) return std::nullopt;
  }
  std::vector<const FlatTable*> tables;
  tables.reserve(sessions.size());
  for (const FlatTable& table : sessions) tables.push_back(&table);
  auto log = log_from_tables(root, tables);
  if (!log) return std::nullopt;
  return std::move(*log);
}

}  // namespace drev::log_file
