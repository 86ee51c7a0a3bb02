/*
 * Tests the placeholder templates of vocabulary mappings. RulePattern compiles a pattern with
 * named groups, its search yields MatchCaptures, and VocabularyMapping::apply_template fills
 * {group|filter|...} placeholders from those captures, the original value and the source id.
 * Further cases cover how rules are validated for each target type and how try_match expands every
 * template of a rule. The last cases check the limits RulePattern::compile puts on RE2 patterns.
 * The helpers captures_of and check_expansions REQUIRE a match, then compare each expansion with
 * either its expected text or its error message.
 */
#include <doctest/doctest.h>

#include <string>

#include "core/base/text.hpp"
#include "core/models/remote.hpp"

using namespace drev;

namespace {

// The groups of `pattern` matched against `value`; the pattern must match.
MatchCaptures captures_of(const char* pattern, const char* value) {
  // REQUIRE ends the test case at once, so callers only ever receive captures from a pattern that
  // compiled and matched.
  const auto compiled = RulePattern::compile(pattern);
  REQUIRE(compiled);
  const auto captures = compiled->search(value);
  REQUIRE(captures);
  return *captures;
}

// One template case: result is set on success, or is null while message holds the expected error
// text. message is not read when result is set.
struct Expansion {
  const char* text;
  const char* result;  // nullptr when expanding fails
  const char* message;
};

void check_expansions(const MatchCaptures& captures, const char* original, const char* source_id,
                      std::initializer_list<Expansion> cases) {
  for (const Expansion& c : cases) {
    const std::string text = c.text;
    // CAPTURE puts the template into any failure report, because every case shares one loop.
    CAPTURE(text);
    const auto expanded = VocabularyMapping::apply_template(c.text, captures, original, source_id);
    if (c.result != nullptr) {
      REQUIRE(expanded);
      CHECK(*expanded == c.result);
    } else {
      REQUIRE_FALSE(expanded);
      CHECK(expanded.error().message() == c.message);
    }
  }
}

}  // namespace

TEST_CASE("templates fill in groups, the original value and the source id through filters") {
  const MatchCaptures captures = captures_of(R"(^(?P<project>[A-Z]+)-(?P<num>\d+))", "ABC-12");
  // The pattern captures project=ABC and num=12 from ABC-12. Filter names are trimmed and applied
  // left to right, so lowercase followed by uppercase ends in ABC. A lone trailing pipe or an
  // unmatched brace leaves the text as it stands. A trailing empty filter name is reported as an
  // unknown filter with an empty name.
  check_expansions(
      captures, "ABC-12", "work:ABC-12",
      {
          {"{project|lowercase}-team", "abc-team", nullptr},
          {"{original}", "ABC-12", nullptr},
          {"{source_id}", "work:ABC-12", nullptr},
          {"{num|trim|slugify}", "12", nullptr},
          {"{project}{num} for {original}", "ABC12 for ABC-12", nullptr},
          {"{project|| lowercase |uppercase}", "ABC", nullptr},
          {"plain text", "plain text", nullptr},
          {"", "", nullptr},
          // Not placeholders: copied as they stand.
          {"{project|}", "{project|}", nullptr},
          {"{} and {", "{} and {", nullptr},
          {"}{num}{", "}12{", nullptr},
          {"{missing}", nullptr, "Capture group 'missing' not found"},
          {"{ num}", nullptr, "Capture group ' num' not found"},
          {"{num-{project}", nullptr, "Capture group 'num-{project' not found"},  // no nesting
          {"{missing|reverse}", nullptr, "Capture group 'missing' not found"},
          {"{project|reverse}", nullptr, "Unknown filter: reverse"},
          {"{project| Reverse }", nullptr, "Unknown filter: Reverse"},
          {"{project|lowercase|}", nullptr, "Unknown filter: "},
          {"{project||}", nullptr, "Unknown filter: "},
      });
}

TEST_CASE("filters follow Unicode: case mapping, white space and the id rule") {
  struct Case {
    const char* value;
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"Straße", "{v|uppercase}", "STRASSE"},
      {"ΟΔΟΣ", "{v|lowercase}", "οδος"},
      {"İstanbul", "{v|lowercase}", "i̇stanbul"},
      {"\u00a0\u3000 x y\u2003\n", "{v|trim}", "x y"},
      {" \u200b ", "{v|trim}", "\u200b"},  // a zero-width space is no white space
      {"Ünïcode Team", "{v|slugify}", "unicode-team"},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    CAPTURE(text);
    // The captures are given directly as a single group v, with an empty original value and an
    // empty source id.
    const auto expanded = VocabularyMapping::apply_template(c.text, {{"v", c.value}}, "", "");
    REQUIRE(expanded);
    CHECK(*expanded == c.result);
  }
}

TEST_CASE("a group that took no part is not found; an empty group is found empty") {
  // Only the y branch of the alternation matches "y", so x takes no part while z matches zero
  // characters.
  const MatchCaptures captures = captures_of("(?P<x>x)|(?P<y>y)(?P<z>z*)", "y");
  check_expansions(captures, "y", "s:y",
                   {
                       {"[{y}{z}]", "[y]", nullptr},
                       {"{x}", nullptr, "Capture group 'x' not found"},
                   });
  // A group that matched zero characters is present in the captures and holds empty text.
  CHECK(captures_of("^(?P<all>.*)$", "").at("all").empty());
}

TEST_CASE("rules validate that they can produce their target") {
  struct Case {
    VocabularyType target;
    const char* message;
  };
  const Case cases[] = {
      {VocabularyType::Tracker, "Cannot map to tracker (trackers are source data only)"},
      {VocabularyType::Role, "Role mapping requires 'role' field"},
      {VocabularyType::Impact, "Impact mapping requires 'impact' field"},
      {VocabularyType::Mode, "Mode mapping requires 'mode' field"},
      {VocabularyType::Subject, "Subject mapping requires 'subject' field"},
  };
  for (const Case& c : cases) {
    CAPTURE(vocabulary_type_name(c.target));
    // Every template but the one the target needs.
    VocabularyMapping rule{.source_type = VocabularyType::Role,
                           .target_type = c.target,
                           .pattern = ".*",
                           .role = "r",
                           .impact = "i",
                           .mode = "m",
                           .subject = "s"};
    // Clearing only the field that the target needs shows that validate checks exactly that field.
    // Tracker keeps every field and still fails, because no rule may target trackers.
    switch (c.target) {
      case VocabularyType::Role: rule.role.reset(); break;
      case VocabularyType::Impact: rule.impact.reset(); break;
      case VocabularyType::Mode: rule.mode.reset(); break;
      case VocabularyType::Subject: rule.subject.reset(); break;
      case VocabularyType::Tracker: break;
    }
    const auto valid = rule.validate();
    REQUIRE_FALSE(valid);
    CHECK(valid.error().message() == c.message);
  }
  const VocabularyMapping subject_rule{.source_type = VocabularyType::Tracker,
                                       .target_type = VocabularyType::Subject,
                                       .pattern = ".*",
                                       .subject = "{original}"};
  // Tracker is accepted as a source type. A rule carrying only the template its target needs
  // passes.
  CHECK(subject_rule.validate());
}

TEST_CASE("a match searches anywhere, leftmost first, and expands every template") {
  const VocabularyMapping rule{.source_type = VocabularyType::Subject,
                               .target_type = VocabularyType::Mode,
                               .pattern = R"((?P<n>\d+))",
                               .role = "r{n}",
                               .mode = "m{n}",
                               .trackers = std::vector<std::string>{"{source_id}", "t{n}"}};
  // search finds the first run of digits, 12, even though the text does not start with it. Each
  // template is expanded from that one match, including every tracker template and role, even
  // though the target is Mode.
  const auto result = rule.try_match("ab 12 34", "s:ab 12 34");
  REQUIRE(result);
  REQUIRE(*result);
  CHECK(**result == MappingResult{.role = "r12",
                                  .mode = "m12",
                                  .trackers = std::vector<std::string>{"s:ab 12 34", "t12"},
                                  .target_type = VocabularyType::Mode});

  // No match is a success holding an empty value, which is distinct from an error.
  const auto none = rule.try_match("no digits", "s:no digits");
  REQUIRE(none);
  CHECK_FALSE(*none);

  VocabularyMapping broken_tracker = rule;
  broken_tracker.trackers = std::vector<std::string>{"{nope}"};
  // A single tracker template that fails to expand turns the whole match into an error.
  const auto failed = broken_tracker.try_match("7", "s:7");
  REQUIRE_FALSE(failed);
  CHECK(failed.error().message() == "Capture group 'nope' not found");
}

TEST_CASE("patterns are RE2's: bad ones fail with the reason, none can run away") {
  SUBCASE("an unclosed group names the pattern") {
    // Only the pattern is set, so the error comes from compiling it inside try_match.
    const VocabularyMapping rule{.pattern = "(?P<client>[A-Z]+"};
    const auto result = rule.try_match("ABC", "s:ABC");
    REQUIRE_FALSE(result);
    const std::string prefix = "Invalid regex pattern '(?P<client>[A-Z]+': ";
    CHECK(result.error().message().starts_with(prefix));
    CHECK(result.error().message().size() > prefix.size());  // RE2's reason follows
  }
  SUBCASE("a pattern whose program outgrows the memory budget is refused") {
    // \pL repeated a thousand times compiles to a program beyond the memory budget, so compile
    // fails and the message starts with the quoted pattern.
    const auto compiled = RulePattern::compile(R"(\pL{1000})");
    REQUIRE_FALSE(compiled);
    CHECK(compiled.error().message().starts_with("Invalid regex pattern '\\pL{1000}': "));
  }
  SUBCASE("thousands of groups, which would stall every match, are refused") {
    std::string pattern;
    // Builds 101 alternatives, each with its own group g0 to g100. Cutting off the last one leaves
    // exactly 100 groups, which compiles, so 100 is the largest count accepted.
    for (int i = 0; i < 101; ++i) pattern += cat(i > 0 ? "|" : "", "(?P<g", i, ">x", i, ")");
    const auto compiled = RulePattern::compile(pattern);
    REQUIRE_FALSE(compiled);
    CHECK(compiled.error().message().ends_with("': more than 100 capture groups"));
    CHECK(RulePattern::compile(pattern.substr(0, pattern.rfind('|'))));
  }
  SUBCASE("a single-byte match, which would split characters, is refused") {
    // \C matches one byte, which could end a match inside a multi-byte UTF-8 character.
    const auto compiled = RulePattern::compile(R"(^(?P<x>\C))");
    REQUIRE_FALSE(compiled);
    CHECK(compiled.error().message() ==
          "Invalid regex pattern '^(?P<x>\\C)': \\C (any single byte) is not supported");
    CHECK(RulePattern::compile(R"(\\C)"));  // a backslash, then C
  }
  SUBCASE("nested repeats that backtrack exponentially elsewhere simply do not match") {
    const auto compiled = RulePattern::compile("(a*)*b");
    REQUIRE(compiled);
    // RE2 matches in linear time, so ten thousand a's with no b quickly report no match.
    CHECK_FALSE(compiled->search(std::string(10000, 'a')));
  }
}
