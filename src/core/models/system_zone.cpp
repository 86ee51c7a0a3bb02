/*
 * Finds the system's time-zone name and turns it into a Config. The name comes from the target of
 * the localtime link, or failing that from the first line of a zone file. A name that cannot be
 * read or found yields UTC, with a warning written to the given stream.
 */
#include <fstream>
#include <iostream>
#include <system_error>

#include "core/base/text.hpp"
#include "core/models/config.hpp"

namespace drev {

namespace {

constexpr std::string_view kZoneDirectoryMarker = "zoneinfo/";

Result<std::string> zone_from_link(const std::filesystem::path& localtime) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(localtime, error);
  if (error) return fail(cat("Cannot read the link ", localtime.string(), ": ", error.message()));
  const std::string text = target.string();
  // The last "zoneinfo/" counts: a target of "/usr/share/zoneinfo/Europe/Berlin" gives
  // "Europe/Berlin".
  const size_t marker = text.rfind(kZoneDirectoryMarker);
  if (marker == std::string::npos) {
    return fail(cat("The link ", localtime.string(), " does not point into a zone directory"));
  }
  return text.substr(marker + kZoneDirectoryMarker.size());
}

Result<std::string> zone_from_file(const std::filesystem::path& timezone_file) {
  std::ifstream in(timezone_file);
  std::string line;
  if (!in || !std::getline(in, line)) return fail(cat("Cannot read ", timezone_file.string()));
  const std::string_view name = trim(line);
  // Only the first line is read, and surrounding whitespace is trimmed before the emptiness check.
  if (name.empty()) return fail(cat(timezone_file.string(), " is empty"));
  return std::string(name);
}

}  // namespace

Result<std::string> detect_system_zone_name(const std::filesystem::path& localtime,
                                            const std::filesystem::path& timezone_file) {
  auto from_link = zone_from_link(localtime);
  // The link's error is dropped once the file is tried, so only the file's error reaches the
  // caller.
  if (from_link) return from_link;
  return zone_from_file(timezone_file);
}

Config Config::with_detected_zone(const Result<std::string>& detected, std::ostream& warnings) {
  if (!detected) {
    warnings << "Warning: Could not detect system timezone, defaulting to UTC\n";
    return Config{Zone::utc(), {}};
  }
  auto zone = Zone::find(*detected);
  // A name that Zone::find cannot resolve also falls back to UTC, with its own warning.
  if (!zone) {
    warnings << "Warning: Could not parse detected timezone '" << *detected
             << "', defaulting to UTC\n";
    return Config{Zone::utc(), {}};
  }
  return Config{*zone, {}};
}

Config Config::with_system_timezone() {
  return with_detected_zone(detect_system_zone_name(), std::cerr);
}

}  // namespace drev
