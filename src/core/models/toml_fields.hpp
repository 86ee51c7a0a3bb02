#pragma once

// Typed access to the keys of a TOML table read from a file, with messages
// that name the field, the table it sits in and its place in the text.

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/time.hpp"

namespace drev {

class TomlFields {
 public:
  // `place` follows field names in messages, for example " in hint 2"; empty
  // for the top level.
  explicit TomlFields(const toml::table& table, std::string place = {})
      : table_(table), place_(std::move(place)) {}

  // The node under `key`, or under `alias` when the table uses that name
  // instead; both at once is a duplicate of `key`.
  Result<const toml::node*> find(std::string_view key, std::string_view alias = {}) const;

  Result<std::string> required_string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key,
                                                     std::string_view alias = {}) const;
  // Empty when the key is missing.
  Result<std::vector<std::string>> string_list(std::string_view key,
                                               std::string_view alias = {}) const;
  // A date in a quoted string, read by `parse`; an unquoted TOML date is
  // refused, so that hand edits keep one form.
  using DateParser = Result<Date> (*)(std::string_view text);
  Result<Date> required_date(std::string_view key, DateParser parse) const;
  Result<std::optional<Date>> optional_date(std::string_view key, DateParser parse) const;
  // Empty when the key is missing.
  Result<const toml::table*> optional_table(std::string_view key) const;
  Result<const toml::array*> optional_array(std::string_view key) const;

  // "missing field `key`" plus the place.
  Error missing(std::string_view key) const;
  // "invalid type for field `key`: expected ..., found ..." plus place and position.
  Error wrong_type(std::string_view key, std::string_view expected, const toml::node& found) const;

 private:
  Result<const toml::node*> require(std::string_view key) const;
  Result<Date> date_of(std::string_view key, const toml::node& node, DateParser parse) const;

  const toml::table& table_;
  std::string place_;
};

// The TOML kind of a node for messages ("a string", "an integer", ...).
std::string_view toml_kind(const toml::node& node);

}  // namespace drev
