#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/time.hpp"

namespace drev {

// A configured role: its name and a free-form table of settings.
struct Role {
  std::string name;
  toml::table config;
};

// The ledger configuration kept in config.toml.
struct Config {
  Zone timezone;
  std::vector<Role> roles;

  static Result<Config> from_toml(std::string_view text);
  // Reads an already parsed document (also the shape of a Python dict).
  static Result<Config> from_table(const toml::table& document);
  Result<std::string> to_toml() const;

  // The configuration of a new ledger: the system's zone (UTC, with a warning
  // on standard error, when it cannot be found) and no roles.
  static Config with_system_timezone();
  // The same from an already detected zone name, warning on `warnings`.
  static Config with_detected_zone(const Result<std::string>& detected, std::ostream& warnings);
};

// The IANA name of the system's zone: the target of the `localtime` link
// below its "zoneinfo/" directory, else the first line of `timezone_file`.
Result<std::string> detect_system_zone_name(
    const std::filesystem::path& localtime = "/etc/localtime",
    const std::filesystem::path& timezone_file = "/etc/timezone");

}  // namespace drev
