#include "core/base/canonical_json.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace drev {

namespace {

std::string quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

void write(const Json& value, std::string& out);

void write_object(const Json& object, std::string& out) {
  // Sorting by the written key, not the raw one: the two orders differ when
  // a key holds a byte below '"' (for example "a!" comes before "a").
  std::vector<std::pair<std::string, const Json*>> members;
  members.reserve(object.size());
  for (const auto& [key, member] : object.items()) members.emplace_back(quoted(key), &member);
  std::ranges::stable_sort(members, {}, &std::pair<std::string, const Json*>::first);
  out += '{';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i != 0) out += ',';
    out += members[i].first;
    out += ':';
    write(*members[i].second, out);
  }
  out += '}';
}

void write(const Json& value, std::string& out) {
  if (value.is_object()) {
    write_object(value, out);
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out += ',';
      write(value[i], out);
    }
    out += ']';
  } else if (value.is_string()) {
    out += quoted(value.get_ref<const std::string&>());
  } else {
    out += value.dump();  // numbers, booleans and null have one spelling
  }
}

}  // namespace

std::string canonical_json(const Json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace drev
