/*
 * Checks how Config turns TOML text into a timezone plus an ordered list of roles, how it writes
 * itself back out, and what happens when the system zone cannot be used. Parsing goes through
 * Config::from_toml, which returns a Result whose error message the tests compare word for word,
 * including a line and column when the fault has a place in the text. to_toml is checked both for
 * its exact default text and by parsing its own output again. with_detected_zone takes a ready
 * Result, so detection failures can be faked without touching the system, and
 * detect_system_zone_name is tested on its own against files in a temporary directory.
 */
#include "core/models/config.hpp"

#include <doctest/doctest.h>

#include <filesystem>
#include <sstream>

#include "temp_dir.hpp"

namespace drev {

namespace fs = std::filesystem;

TEST_CASE("config.toml reads zone and roles in file order") {
  // The unknown top-level key extra is accepted, and the [role.config] table binds to the role
  // opened just before it.
  const auto config = Config::from_toml(
      "timezone = \"Europe/London\"\n"
      "extra = 1\n"
      "[[role]]\nname = \"dev\"\n[role.config]\nrate = 12.5\n"
      "[[role]]\nname = \"ops\"\n");
  REQUIRE(config);
  CHECK(config->timezone.name() == "Europe/London");
  REQUIRE(config->roles.size() == 2);
  CHECK(config->roles[0].name == "dev");
  CHECK(config->roles[0].config["rate"].value<double>() == 12.5);
  CHECK(config->roles[1].name == "ops");
  // A role with no config table gets an empty one rather than failing.
  CHECK(config->roles[1].config.empty());
}

TEST_CASE("config errors name the fault and, from a file, where it is") {
  struct Case {
    const char* text;
    const char* message;
  };
  // Positions are 1-based and point at the value itself: 'timezone = ' is 11 characters, so its
  // value starts at column 12; 'role = ' gives column 8 and 'config = ' column 10. Roles are
  // counted from 1, and a role missing its name is placed at its [[role]] header.
  const Case cases[] = {
      {"role = []\n", "missing field 'timezone'"},
      {"timezone = \"Mars/Base\"\n", "'Mars/Base' is not a valid timezone (line 1, column 12)"},
      {"timezone = 5\n", "invalid type for 'timezone': expected a string (line 1, column 12)"},
      {"timezone = \"UTC\"\n[[role]]\nrate = 1\n",
       "missing field 'name' in role 1 (line 2, column 1)"},
      {"timezone = \"UTC\"\nrole = 3\n",
       "invalid type for 'role': expected an array of tables (line 2, column 8)"},
      {"timezone = \"UTC\"\n[[role]]\nname = \"x\"\nconfig = 2\n",
       "invalid type for 'config' in role 1: expected a table (line 4, column 10)"},
      {"timezone = \n",
       "Error while parsing key-value pair: expected value, saw '\\n' (line 1, column 12)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const auto config = Config::from_toml(c.text);
    REQUIRE_FALSE(config);
    CHECK(config.error().message() == c.message);
  }
}

TEST_CASE("a hand-edited config with a key of very many dotted parts fails, not the stack") {
  std::string key = "k";
  // 100000 repetitions give 100000 dots, far past the 1000 the expected message allows, and the
  // parse has to end in that error instead of crashing.
  for (int i = 0; i < 100000; ++i) key += ".k";
  const auto config = Config::from_toml("timezone = \"UTC\"\n[[role]]\nname = \"x\"\n" + key +
                                        " = 1\n");
  REQUIRE_FALSE(config);
  CHECK(config.error().message() ==
        "Too many dotted keys: more than 1000 dots between key parts (line 4, column 1)");
}

TEST_CASE("the default config is two exact lines; roles round-trip") {
  Config config{*Zone::find("America/New_York"), {}};
  // With no roles, the rendering still writes an explicit empty role array.
  CHECK(config.to_toml() == "timezone = \"America/New_York\"\nrole = []\n");

  toml::table settings{
      {"rate", 12.5}, {"tags", toml::array{"a", "b\"c"}}, {"nested", toml::table{{"k", 1}}}};
  config.roles = {Role{"dev \"lead\"", settings}, Role{"ops", {}}};
  const auto text = config.to_toml();
  REQUIRE(text);
  const auto back = Config::from_toml(*text);
  REQUIRE(back);
  CHECK(back->timezone == config.timezone);
  REQUIRE(back->roles.size() == 2);
  CHECK(back->roles[0].name == "dev \"lead\"");
  CHECK(back->roles[0].config == settings);
  CHECK(back->roles[1].name == "ops");
}

TEST_CASE("an undetectable or unknown system zone falls back to UTC with one warning") {
  struct Case {
    Result<std::string> detected;
    const char* zone;
    const char* warning;
  };
  // Only the two failing cases write a warning, each as a single line; a valid detected zone is
  // used silently.
  const Case cases[] = {
      {fail("no link"), "UTC", "Warning: Could not detect system timezone, defaulting to UTC\n"},
      {std::string("Not/AZone"), "UTC",
       "Warning: Could not parse detected timezone 'Not/AZone', defaulting to UTC\n"},
      {std::string("Asia/Tokyo"), "Asia/Tokyo", ""},
  };
  for (const Case& c : cases) {
    std::ostringstream warnings;
    const Config config = Config::with_detected_zone(c.detected, warnings);
    CHECK(config.timezone.name() == c.zone);
    CHECK(config.roles.empty());
    CHECK(warnings.str() == c.warning);
  }
}

TEST_CASE("the system zone is read from the localtime link, else the timezone file") {
  test::TempDir dir;
  fs::create_symlink("../usr/share/zoneinfo/Europe/Berlin", dir / "localtime");
  // The expected name is the part of the link's target after zoneinfo/.
  CHECK(detect_system_zone_name(dir / "localtime", dir / "timezone") == "Europe/Berlin");

  test::write_text(dir / "timezone", "  Asia/Tokyo \n");
  // Surrounding spaces and the newline in the timezone file are trimmed; the file is read when the
  // link is absent, and with neither the result is empty.
  CHECK(detect_system_zone_name(dir / "no-link", dir / "timezone") == "Asia/Tokyo");
  CHECK_FALSE(detect_system_zone_name(dir / "no-link", dir / "no-file"));
}

}  // namespace drev
