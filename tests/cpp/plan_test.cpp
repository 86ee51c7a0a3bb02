/*
 * Tests Plan's TOML reading and writing, its file names and its ids by checking exact output text,
 * exact error messages and round trips through Plan::from_toml and to_toml. The helpers in the
 * anonymous namespace unwrap the Result values. read and written end the test case with the full
 * error chain when a call fails. error_of requires the parse to fail and returns only the top
 * message. full_plan sets every kind of field and is shared by the two layout tests, so their
 * expected texts differ only in how arrays are laid out. The randomized tests use fixed seeds, so
 * any failure reproduces on the next run.
 */
#include "core/models/plan.hpp"

#include <doctest/doctest.h>
#include <re2/re2.h>

#include <random>
#include <string>

#include "core/base/slug.hpp"
#include "core/models/toml_text.hpp"
#include "zoned_values.hpp"

namespace drev {

namespace {

using testing::date_of;

// Exercises each output rule at once. impacts is empty and should produce no line. The "x y"
// tracker needs a quoted key, and its name holds double quotes, so it needs a literal string. The
// first hint leaves impact and subject unset, so those lines are absent. The second hint sets only
// a title and one tracker, so its array stays inline in both layouts.
Plan full_plan() {
  return Plan{
      .source = "work",
      .valid_from = date_of("2025-03-01"),
      .valid_until = date_of("2025-12-31"),
      .roles = {"engineer", "lead"},
      .modes = {"focus"},
      .impacts = {},
      .subjects = {"api", "docs", "ops"},
      .trackers = {{"ABC-1", "Billing"}, {"x y", "Say \"hi\""}},
      .hints = {SessionHint{.title = "Standup",
                            .role = "work:lead",
                            .impact = std::nullopt,
                            .mode = "work:focus",
                            .subject = std::nullopt,
                            .trackers = {"work:ABC-1", "work:x y"}},
                SessionHint{.title = "Solo", .trackers = {"work:ABC-1"}}},
  };
}

Plan read(const std::string& text) {
  auto plan = Plan::from_toml(text);
  // FAIL ends the test case here, so the dereference below is reached only on success; chain()
  // reports the underlying causes as well.
  if (!plan) FAIL(plan.error().chain());
  return *plan;
}

std::string error_of(const std::string& text) {
  const auto plan = Plan::from_toml(text);
  // REQUIRE_FALSE stops the test if the text unexpectedly parses, so error() is read only from a
  // failed Result.
  REQUIRE_FALSE(plan.has_value());
  // message() rather than chain(), so the expected strings in the cases compare only the outermost
  // message.
  return plan.error().message();
}

std::string written(const Plan& plan, Plan::Layout layout) {
  auto text = plan.to_toml(layout);
  if (!text) FAIL(text.error().chain());
  return *text;
}

}  // namespace

// In the File layout, arrays of two or more elements go one per line with a four-space indent and
// a trailing comma, while single-element arrays stay inline. Scalars come first, then a blank line
// before the [trackers] table and before each [[hints]] entry.
TEST_CASE("plan files spread arrays of several elements over lines") {
  CHECK(written(full_plan(), Plan::Layout::File) ==
        "source = \"work\"\n"
        "valid_from = \"2025-03-01\"\n"
        "valid_until = \"2025-12-31\"\n"
        "roles = [\n    \"engineer\",\n    \"lead\",\n]\n"
        "modes = [\"focus\"]\n"
        "subjects = [\n    \"api\",\n    \"docs\",\n    \"ops\",\n]\n"
        "\n[trackers]\n"
        "ABC-1 = \"Billing\"\n"
        "\"x y\" = 'Say \"hi\"'\n"
        "\n[[hints]]\n"
        "title = \"Standup\"\n"
        "role = \"work:lead\"\n"
        "mode = \"work:focus\"\n"
        "trackers = [\n    \"work:ABC-1\",\n    \"work:x y\",\n]\n"
        "\n[[hints]]\n"
        "title = \"Solo\"\n"
        "trackers = [\"work:ABC-1\"]\n");
}

// Same order and quoting as the File layout; only multi-element arrays change, joined by ", " on
// one line.
TEST_CASE("the compact layout keeps every array on one line") {
  CHECK(written(full_plan(), Plan::Layout::Compact) ==
        "source = \"work\"\n"
        "valid_from = \"2025-03-01\"\n"
        "valid_until = \"2025-12-31\"\n"
        "roles = [\"engineer\", \"lead\"]\n"
        "modes = [\"focus\"]\n"
        "subjects = [\"api\", \"docs\", \"ops\"]\n"
        "\n[trackers]\n"
        "ABC-1 = \"Billing\"\n"
        "\"x y\" = 'Say \"hi\"'\n"
        "\n[[hints]]\n"
        "title = \"Standup\"\n"
        "role = \"work:lead\"\n"
        "mode = \"work:focus\"\n"
        "trackers = [\"work:ABC-1\", \"work:x y\"]\n"
        "\n[[hints]]\n"
        "title = \"Solo\"\n"
        "trackers = [\"work:ABC-1\"]\n");
}

// An unset valid_until and empty arrays emit no lines, so this minimal text survives a read and a
// write unchanged.
TEST_CASE("a plan of source and date alone is two lines both ways") {
  const std::string text = "source = \"local\"\nvalid_from = \"2025-03-01\"\n";
  const Plan plan = read(text);
  CHECK(plan == Plan{.source = "local", .valid_from = date_of("2025-03-01")});
  CHECK(written(plan, Plan::Layout::File) == text);
}

TEST_CASE("string values take the first form that reads back") {
  struct Case {
    std::string text;
    std::string written;
  };
  // For "two\nlines", a newline follows the opening delimiter because TOML drops a line break
  // placed right after it. For "it's \"x\"", four closing quotes are the content's last quote plus
  // the delimiter. In the last case, the six-quote run becomes ""\"""\" so no three raw quotes
  // ever meet.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"C:\\dir", "'C:\\dir'"},
      {"it's \"x\"", "\"\"\"it's \"x\"\"\"\""},
      {"two\nlines", "\"\"\"\ntwo\nlines\"\"\""},
      {"\"\"\"'", "'''\"\"\"''''"},
      {"back\\slash\nit's", "'''\nback\\slash\nit's'''"},
      {"bell\x07", "\"bell\\u0007\""},
      {"cr\r", "\"cr\\r\""},
      {"\b\f\x7f", "\"\\b\\f\\u007F\""},
      {"\"\\'", "'''\"\\''''"},
      {"\"\\\x01", "\"\\\"\\\\\\u0001\""},
      {"a\r\nb", "\"\"\"\na\\r\nb\"\"\""},
      {"q\"\"\"\"\"\"\n\\'''", "\"\"\"\nq\"\"\\\"\"\"\\\"\n\\\\'''\"\"\""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(toml_text::string_value(c.text) == c.written);
    const Plan plan{.source = c.text, .valid_from = date_of("2025-03-01")};
    // Writing a whole plan with the source set to each case checks that the parser accepts every
    // form string_value chooses.
    CHECK(read(written(plan, Plan::Layout::File)) == plan);
  }
}

// Bare keys appear only for ASCII letters, digits, '-' and '_'. Empty, dotted and non-ASCII ids
// are quoted. Keys cannot be multi-line, so "it's \"x\"" falls back to an escaped basic string and
// line breaks become \n escapes.
TEST_CASE("tracker ids are bare keys where they can be") {
  struct Case {
    std::string id;
    std::string key;
  };
  const Case cases[] = {
      {"ABC-1_x", "ABC-1_x"},
      {"", "\"\""},
      {"a.b", "\"a.b\""},
      {"é", "\"é\""},
      {"say \"x\"", "'say \"x\"'"},
      {"back\\slash", "'back\\slash'"},
      {"it's \"x\"", "\"it's \\\"x\\\"\""},
      {"\"\n", "\"\\\"\\n\""},
      {"\"\x01", "\"\\\"\\u0001\""},
      {"\\\n", "\"\\\\\\n\""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.id);
    CHECK(toml_text::key(c.id) == c.key);
    const Plan plan{.source = "s", .valid_from = date_of("2025-03-01"), .trackers = {{c.id, "n"}}};
    // Each id is also written into a trackers table and read back, so the chosen key form must
    // parse as the same id.
    CHECK(read(written(plan, Plan::Layout::Compact)) == plan);
  }
}

// actions and objectives are read as modes and impacts. Unknown keys such as extra, and unknown
// inside a hint, are ignored. The quoted date may contain spaces and unpadded month and day
// numbers.
TEST_CASE("plan files read aliases, quoted dates and hint tables") {
  const Plan plan = read(
      "source = \"work\"\nvalid_from = \" 2025- 3- 1\"\nactions = [\"a\"]\n"
      "objectives = [\"i\"]\nextra = 1\n"
      "[trackers]\nT-1 = \"One\"\n"
      "[[hints]]\ntitle = \"t\"\nunknown = true\nsubject = \"s\"\n");
  CHECK(plan.valid_from == date_of("2025-03-01"));
  CHECK(plan.modes == std::vector<std::string>{"a"});
  CHECK(plan.impacts == std::vector<std::string>{"i"});
  CHECK(plan.trackers == PlanTrackers{{"T-1", "One"}});
  REQUIRE(plan.hints.size() == 1);
  CHECK(plan.hints[0] == SessionHint{.title = "t", .subject = "s"});
  const std::string text = written(plan, Plan::Layout::File);
  // The writer uses only the current field names, so an alias that was read comes out as modes.
  CHECK(text.find("actions") == std::string::npos);
  CHECK(text.find("modes = [\"a\"]\n") != std::string::npos);
}

// Missing-field errors carry no position. Type, date and duplicate errors give the 1-based line
// and the column where the value starts; for example, "valid_from = " is 13 characters, so the
// value sits at column 14. A duplicate between a name and its alias is reported under the current
// name at the second key's value. Hints are counted from 1. Syntax errors keep the parser's own
// wording.
TEST_CASE("unreadable plan files say what is wrong and where") {
  const std::string head = "source = \"work\"\nvalid_from = \"2025-03-01\"\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"valid_from = \"2025-03-01\"\n", "missing field `source`"},
      {"source = \"work\"\n", "missing field `valid_from`"},
      {"source = \"work\"\nvalid_from = 2025-03-01\n",
       "invalid type for field `valid_from`: expected a date in a quoted string, found a date "
       "(line 2, column 14)"},
      {"source = \"work\"\nvalid_from = \"2025-13-01\"\n",
       "invalid date for field `valid_from`: input is out of range (line 2, column 14)"},
      {head + "valid_until = \"soon\"\n",
       "invalid date for field `valid_until`: input contains invalid characters (line 3, column 15)"},
      {"source = 1\nvalid_from = \"2025-03-01\"\n",
       "invalid type for field `source`: expected a string, found an integer (line 1, column 10)"},
      {head + "modes = [\"a\"]\nactions = [\"b\"]\n", "duplicate field `modes` (line 4, column 11)"},
      {head + "objectives = []\nimpacts = []\n",
       "duplicate field `impacts` (line 3, column 14)"},
      {head + "roles = [\"a\", 2]\n",
       "invalid type for field `roles`: expected an array of strings, found an integer "
       "(line 3, column 15)"},
      {head + "[trackers]\nX = 1\n",
       "invalid type for field `trackers`: expected a table of strings, found an integer "
       "(line 4, column 5)"},
      {head + "[[hints]]\nrole = \"r\"\n", "missing field `title` in hint 1"},
      {head + "[[hints]]\ntitle = \"t\"\n[[hints]]\ntitle = \"u\"\ntrackers = \"x\"\n",
       "invalid type for field `trackers` in hint 2: expected an array of strings, found a string "
       "(line 7, column 12)"},
      {head + "hints = [1]\n",
       "invalid type for hint 1: expected a table, found an integer (line 3, column 10)"},
      {head + "roles = [\n", "Error while parsing array: encountered end-of-file (line 3, column 11)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(error_of(c.text) == c.message);
  }
}

// 1500 floats and fractional datetimes must parse, because the points inside them are not key
// separators. A key made of 1501 digit-only parts has 1500 dots, which exceeds the 1000-dot limit
// named in the message.
TEST_CASE("numbers and times with a point are no dotted keys; digit-only key parts are") {
  const std::string head = "source = \"w\"\nvalid_from = \"2025-03-01\"\n";
  std::string floats = "x = [1.5";
  for (int i = 0; i < 1500; ++i) floats += ", 2.25, 1979-05-27T07:32:00.5Z";
  CHECK(read(head + floats + "]\n").source == "w");
  std::string digits = "1";
  for (int i = 0; i < 1500; ++i) digits += ".1";
  CHECK(error_of(head + digits + " = 1\n") ==
        "Too many dotted keys: more than 1000 dots between key parts (line 3, column 1)");
}

TEST_CASE("plan dates lie in the years a file name can carry") {
  const std::string head = "source = \"w\"\nvalid_from = ";
  // A negative year, year 0000 and a five-digit year are all refused, which leaves years 0001 to
  // 9999: the years an eight-digit %Y%m%d name can hold.
  for (const char* date : {"\"-5-03-01\"", "\"0000-03-01\"", "\"+10000-01-01\""}) {
    CAPTURE(date);
    CHECK(error_of(head + date + "\n").starts_with("invalid date for field `valid_from`: "));
  }
  // Spaces around each date part are tolerated, as in the alias test.
  CHECK(read(head + "\" 2025 - 3 - 1 \"\n").valid_from == date_of("2025-03-01"));
  CHECK_FALSE(parse_plan_file_name("w.00000301.toml"));
}

// Names are source, a dot, eight date digits and ".toml". The source may itself contain dots
// ("a.b"). Names are refused for seven digits, month 13, a missing date, an empty source, February
// 30 or any suffix after .toml.
TEST_CASE("plan file names carry source and date") {
  const Plan plan{.source = "work", .valid_from = date_of("2025-03-01")};
  CHECK(plan.file_name() == "work.20250301.toml");
  const auto dotted = parse_plan_file_name("a.b.20250301.toml");
  REQUIRE(dotted);
  CHECK(dotted->source == "a.b");
  CHECK(dotted->valid_from == date_of("2025-03-01"));
  for (const char* name : {"work.2025031.toml", "work.20251301.toml", "work.toml",
                           ".20250301.toml", "work.20250230.toml", "work.20250301.toml.bak"}) {
    CAPTURE(name);
    CHECK_FALSE(parse_plan_file_name(name));
  }
}

// Fuzzes parse_plan_file_name against PLAN_FILENAME_REGEX followed by a date check. The pieces
// include dots, digits, a newline and non-ASCII text, and every even round appends a valid suffix
// so matching names are common.
TEST_CASE("plan file names are read exactly as the published pattern reads them") {
  const RE2 pattern{std::string(PLAN_FILENAME_REGEX)};
  REQUIRE(pattern.ok());
  std::mt19937 random(11);
  const std::string pieces[] = {"w", ".", "2025", "0301", "1", "toml", ".toml", "\n", "é", "x"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 7);
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    for (int n = length(random); n > 0; --n) name += pieces[piece(random)];
    if (i % 2 == 0) name += ".20250301.toml";
    std::string source;
    std::string digits;
    // FullMatch anchors both ends and stores the pattern's first two capture groups in source and
    // digits.
    const bool matches = RE2::FullMatch(name, pattern, &source, &digits);
    const auto parsed = parse_plan_file_name(name);
    CAPTURE(name);
    // A name parses exactly when the pattern matches and its digits form a real calendar date;
    // when it parses, the source must also equal the pattern's capture.
    CHECK(parsed.has_value() == (matches && parse_plan_date(digits, "%Y%m%d").has_value()));
    if (parsed) CHECK(parsed->source == source);
  }
}

// file_name fails for empty sources, "." and "..", path separators of either kind, and control
// characters including tab, NUL, DEL and U+0085.
TEST_CASE("a source that is no safe file name never becomes a path") {
  using namespace std::literals;
  for (std::string_view source :
       {""sv, "."sv, ".."sv, "a/b"sv, "..\\x"sv, "tab\there"sv, "nul\0x"sv, "del\x7f"sv,
        "next-line\u0085"sv}) {
    CAPTURE(source);
    const Plan plan{.source = std::string(source), .valid_from = date_of("2025-03-01")};
    const auto name = plan.file_name();
    REQUIRE_FALSE(name);
    CHECK(name.error().message().starts_with("Invalid plan source \""));
  }
  // Sources that are only unusual still make names: "..." and leading dots followed by other text,
  // spaces, non-ASCII letters and colons.
  for (const char* source : {"...", ".hidden-ok", "a b", "ünï", "a:b"}) {
    const Plan plan{.source = source, .valid_from = date_of("2025-03-01")};
    CHECK(plan.file_name() == std::string(source) + ".20250301.toml");
  }
}

// id() matches slugify. Text is lowercased and transliterated (Ü to u, ß to ss). Each run of other
// characters, an emoji included, becomes one hyphen, and edge hyphens are trimmed, so "!!!" yields
// an empty id.
TEST_CASE("plan ids follow the id rule") {
  struct Case {
    const char* source;
    const char* id;
  };
  const Case cases[] = {
      {"local", "local"},         {"My Source!", "my-source"}, {"--a--b--", "a-b"},
      {"!!!", ""},                {"Ünïcode Team", "unicode-team"}, {"Straße", "strasse"},
      {"a😀b", "a-b"},            {"ABC_12", "abc-12"},       {"-x", "x"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.source);
    CHECK(Plan{.source = c.source}.id() == c.id);
    CHECK(slugify(c.source) == c.id);
  }
}

TEST_CASE("text that is not UTF-8 is refused by the writer") {
  // 0xff can never occur in UTF-8, so to_toml must return an error rather than text.
  const Plan plan{.source = "bad\xff", .valid_from = date_of("2025-03-01")};
  const auto text = plan.to_toml(Plan::Layout::File);
  REQUIRE_FALSE(text);
  CHECK(text.error().message().find("not valid UTF-8") != std::string::npos);
}

// For both layouts, each random plan must read back equal and its text must write again
// identically. Source strings range from 0 to 6 pieces, lists from 0 to 3 items and hints from 0
// to 2. valid_until is set half the time.
TEST_CASE("random plans read back equal and their text is a fixed point") {
  // Characters that stress the quoting rules: quotes, backslashes, line
  // breaks, controls and non-ASCII.
  const std::vector<std::string> pieces = {"a", "Z", " ", "\"", "'", "\\", "\n", "\r", "\t",
                                           "\x01", "\x7f", "é", "🙂", "#", "=", "[", "]", ".",
                                           "\"\"\"", "'''", "-", "_", "0"};
  std::mt19937 random(20250301);
  auto text = [&] {
    std::string out;
    for (int n = std::uniform_int_distribution(0, 6)(random); n > 0; --n) {
      out += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    }
    return out;
  };
  auto texts = [&] {
    std::vector<std::string> out(std::uniform_int_distribution(0, 3)(random));
    for (auto& item : out) item = text();
    return out;
  };
  auto maybe = [&]() -> std::optional<std::string> {
    if (random() % 2) return text();
    return std::nullopt;
  };
  for (int round = 0; round < 400; ++round) {
    Plan plan{.source = text(), .valid_from = date_of("2025-03-01"), .roles = texts(),
              .modes = texts(), .impacts = texts(), .subjects = texts()};
    if (random() % 2) plan.valid_until = date_of("2026-02-28");
    for (const std::string& id : texts()) plan.trackers.emplace(id, text());
    for (int n = static_cast<int>(random() % 3); n > 0; --n) {
      // Positional order is title, role, impact, mode, subject, trackers, matching the designated
      // fields in full_plan.
      plan.hints.push_back(SessionHint{text(), maybe(), maybe(), maybe(), maybe(), texts()});
    }
    for (const Plan::Layout layout : {Plan::Layout::File, Plan::Layout::Compact}) {
      const std::string first = written(plan, layout);
      CAPTURE(first);
      const Plan back = read(first);
      CHECK(back == plan);
      // Rewriting the parsed plan must reproduce the first text byte for byte.
      CHECK(written(back, layout) == first);
    }
  }
}

}  // namespace drev
