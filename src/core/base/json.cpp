#include "core/base/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace drev {

namespace {

constexpr std::size_t kMaxDepth = 256;

// Builds the document from parser events; objects keep repeated keys.
class PreservingBuilder : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  // Keeps the library's message and returns false to stop parsing; parse_json reports this
  // message.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  Json take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  bool open(Json container) {
    // Deeper documents are refused: taking one apart recurses once per level.
    if (stack_.size() >= kMaxDepth) {
      error_ = "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    stack_.push_back(std::move(container));
    return true;
  }
  // The finished container goes to its parent, or becomes the root when it was the outermost one.
  bool close() {
    Json done = std::move(stack_.back());
    stack_.pop_back();
    return add(std::move(done));
  }
  bool add(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (Json& parent = stack_.back(); parent.is_array()) {
      parent.push_back(std::move(value));
    } else {
      // Append directly to the member list so a repeated key stays visible.
      auto& members = parent.get_ref<Json::object_t&>();
      // keys_.back() is the key pushed just before this value's events; nlohmann's ordered_map
      // emplace would keep only the first value of a repeated key, so the underlying container is
      // appended to instead.
      members.Container::emplace_back(std::move(keys_.back()), std::move(value));
      keys_.pop_back();
    }
    return true;
  }

  // Containers opened but not yet closed, innermost last.
  std::vector<Json> stack_;
  // One pending key per object member still being built; a nested object's own keys are pushed and
  // popped before its closing event, so the outer key is back on top when the nested object is
  // added.
  std::vector<std::string> keys_;
  Json root_;
  std::string error_;
};

// The text with every raw control character inside a string literal written
// as a \u escape, or nothing when there is none. A byte after a backslash is
// kept as it is, so an escape that was broken stays broken.
std::optional<std::string> escape_raw_controls(std::string_view text) {
  std::optional<std::string> out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash and the byte after it are copied together and skipped, so an escaped quote never
    // toggles in_string; a backslash as the last byte falls through unchanged.
    if (in_string && c == '\\' && i + 1 < text.size()) {
      if (out) out->append(text.substr(i, 2));
      ++i;
      continue;
    }
    if (c == '"') in_string = !in_string;
    if (in_string && static_cast<unsigned char>(c) < 0x20) {
      // The output is created only at the first control byte, holding everything before it, so
      // text without controls is never copied and yields nullopt.
      if (!out) out.emplace(text.substr(0, i));
      static constexpr char kHex[] = "0123456789abcdef";
      *out += "\\u00";
      *out += kHex[(c >> 4) & 0xF];
      *out += kHex[c & 0xF];
    } else if (out) {
      *out += c;
    }
  }
  return out;
}

}  // namespace

Result<Json> parse_json_allowing_raw_controls(std::string_view text) {
  const auto escaped = escape_raw_controls(text);
  // The rewritten text replaces the original only when a control byte was found.
  return parse_json(escaped ? std::string_view(*escaped) : text);
}

std::string duplicate_field(std::string_view field) {
  return "duplicate field `" + std::string(field) + "`";
}

std::string missing_field(std::string_view field) {
  return "missing field `" + std::string(field) + "`";
}

std::string invalid_field_type(std::string_view field, std::string_view expected,
                               const Json& value) {
  std::string text = "invalid type for field `" + std::string(field) + "`: expected ";
  return text.append(expected).append(", found ").append(json_kind(value));
}

Result<Json> parse_json(std::string_view text) {
  PreservingBuilder builder;
  bool ok = false;
  try {
    // Any exception that escapes the parse becomes a failure carrying its message.
    ok = Json::sax_parse(text, &builder);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // A false result with no builder message still fails, as "invalid JSON".
  if (!ok || !builder.error().empty()) {
    return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  return builder.take_root();
}

std::string_view json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "a floating-point number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    // Binary and discarded values land here.
    default: return "an unsupported value";
  }
}

}  // namespace drev
