/*
 * Tests Remote in three areas: reading its TOML (id, plugin, a free-form connection table,
 * vocabulary lists and vocabulary_mapping rules), apply_vocabulary_mappings, which grows a plan's
 * lists and hints from regex rules, and generate_tracker_mappings, which lists what tracker rules
 * produce for each tracker. The helpers build a plan dated 2025-03-01 with the given trackers, a
 * remote holding only the given rules, and hints that set a title, an optional role and one
 * tracker. Outputs are qualified with the plan's source ("work:"), not the remote id.
 * client_role_rule is reused across tests to turn a tracker-name prefix such as "ABC: " into a
 * role.
 */
#include "core/models/remote.hpp"

#include <doctest/doctest.h>

#include <string>

using namespace drev;

namespace {

Plan plan_of(std::string source, PlanTrackers trackers) {
  Plan plan;
  plan.source = std::move(source);
  // date::year / month / day builds the same valid_from that plan_test writes as "2025-03-01".
  plan.valid_from = date::year{2025} / 3 / 1;
  plan.trackers = std::move(trackers);
  return plan;
}

Remote remote_with(std::vector<VocabularyMapping> rules) {
  return Remote{.id = "r", .plugin = "p", .vocabulary_mapping = std::move(rules)};
}

SessionHint hint(std::string title, std::optional<std::string> role, std::string tracker) {
  // Positional fields: title and role, then impact, mode and subject left empty, then a single
  // tracker.
  return {std::move(title), std::move(role), {}, {}, {}, {std::move(tracker)}};
}

// A tracker rule giving a role from the client prefix of a tracker name.
VocabularyMapping client_role_rule() {
  // "ABC: Billing" captures client = "ABC", and the lowercase filter turns it into role "abc"; a
  // name without an uppercase prefix and ": ", such as "internal", matches nothing.
  return {.source_type = VocabularyType::Tracker,
          .target_type = VocabularyType::Role,
          .pattern = "^(?P<client>[A-Z]+): ",
          .role = "{client|lowercase}"};
}

}  // namespace

// The unknown key other is ignored. With no rules, applying them returns the plan unchanged,
// including its existing roles and hints.
TEST_CASE("a remote file with only id and plugin has nothing else and maps nothing") {
  const auto remote = Remote::from_toml("id = \"work\"\nplugin = \"jira\"\nother = 1\n");
  REQUIRE(remote);
  CHECK(*remote == Remote{.id = "work", .plugin = "jira"});
  Plan plan = plan_of("work", {{"1", "One"}});
  plan.roles = {"dev"};
  plan.hints = {hint("t", {}, "work:1")};
  const auto mapped = remote->apply_vocabulary_mappings(plan);
  REQUIRE(mapped);
  CHECK(*mapped == plan);
}

// connection is kept as a raw toml::table, with nested tables and numbers intact. The old names
// objectives and actions are read as impacts and modes in the vocabulary, as rule targets and as
// rule fields. vocabulary_type_name then reports the current name, "mode".
TEST_CASE("a remote file reads connection, vocabulary and rules, old key names included") {
  const auto remote = Remote::from_toml(R"(
id = "work"
plugin = "jira"

[connection]
url = "https://example.org"
retries = 3
auth = { user = "me" }

[vocabulary]
roles = ["dev"]
objectives = ["ship"]
actions = ["code", "review"]

[[vocabulary_mapping]]
source_type = "tracker"
target_type = "objective"
pattern = "^(?P<p>[A-Z]+)-"
objective = "{p}"
action = "build"
title = "Work on {original}"
trackers = ["{source_id}"]

[[vocabulary_mapping]]
source_type = "action"
target_type = "subject"
pattern = ".+"
subject = "{original}"
)");
  REQUIRE(remote);
  CHECK(remote->connection == toml::table{{"url", "https://example.org"},
                                          {"retries", 3},
                                          {"auth", toml::table{{"user", "me"}}}});
  CHECK(remote->vocabulary ==
        RemoteVocabulary{.roles = {"dev"}, .impacts = {"ship"}, .modes = {"code", "review"}});
  REQUIRE(remote->vocabulary_mapping.size() == 2);
  CHECK(remote->vocabulary_mapping[0] ==
        VocabularyMapping{.source_type = VocabularyType::Tracker,
                          .target_type = VocabularyType::Impact,
                          .pattern = "^(?P<p>[A-Z]+)-",
                          .impact = "{p}",
                          .mode = "build",
                          .title = "Work on {original}",
                          .trackers = std::vector<std::string>{"{source_id}"}});
  CHECK(remote->vocabulary_mapping[1] == VocabularyMapping{.source_type = VocabularyType::Mode,
                                                           .target_type = VocabularyType::Subject,
                                                           .pattern = ".+",
                                                           .subject = "{original}"});
  CHECK(vocabulary_type_name(remote->vocabulary_mapping[1].source_type) == "mode");
}

TEST_CASE("an unreadable remote file says what is wrong and where") {
  const std::string head = "id = \"w\"\nplugin = \"p\"\n";
  const std::string rule = "[[vocabulary_mapping]]\nsource_type = \"tracker\"\n";
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"plugin = \"p\"\n", "missing field `id`"},
      {"id = \"w\"\n", "missing field `plugin`"},
      {"id = 1\nplugin = \"p\"\n",
       "invalid type for field `id`: expected a string, found an integer (line 1, column 6)"},
      {head + "connection = \"x\"\n",
       "invalid type for field `connection`: expected a table, found a string (line 3, column 14)"},
      {head + "[vocabulary]\nmodes = []\nactions = []\n",
       "duplicate field `modes` in vocabulary (line 5, column 11)"},
      {head + "[vocabulary]\nsubjects = [1]\n",
       "invalid type for field `subjects` in vocabulary: expected an array of strings, found an "
       "integer (line 4, column 13)"},
      {head + "vocabulary_mapping = [1]\n",
       "invalid type for vocabulary mapping 1: expected a table, found an integer (line 3, column "
       "23)"},
      {head + rule + "target_type = \"role\"\n",
       "missing field `pattern` in vocabulary mapping 1"},
      {head + rule + "pattern = \"x\"\n", "missing field `target_type` in vocabulary mapping 1"},
      {head + rule + "target_type = \"Role\"\npattern = \"x\"\n",
       "unknown variant `Role`, expected one of `tracker`, `role`, `impact`, `objective`, "
       "`action`, `mode`, `subject` (line 5, column 15)"},
      {head + rule + "target_type = 2\npattern = \"x\"\n",
       "invalid type for field `target_type` in vocabulary mapping 1: expected a string, found an "
       "integer (line 5, column 15)"},
      {head + rule + "target_type = \"role\"\npattern = \"x\"\nrole = \"a\"\nimpact = \"b\"\n"
                     "objective = \"c\"\n",
       "duplicate field `impact` in vocabulary mapping 1 (line 9, column 13)"},
      {head + rule + "target_type = \"role\"\npattern = \"x\"\ntrackers = \"t\"\n",
       "invalid type for field `trackers` in vocabulary mapping 1: expected an array of strings, "
       "found a string (line 7, column 12)"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const auto remote = Remote::from_toml(c.text);
    REQUIRE_FALSE(remote);
    CHECK(remote.error().message() == c.message);
  }
}

// The role enters roles unqualified as "abc". A new hint is titled with the tracker name by
// default and has its role and tracker qualified with "work:". Tracker 43 matches nothing, so it
// adds neither a hint nor a row.
TEST_CASE("a tracker rule adds its role and a qualified hint; tracker mappings agree") {
  const Plan plan = plan_of("work", {{"42", "ABC: Billing"}, {"43", "internal"}});
  const Remote remote = remote_with({client_role_rule()});

  const auto mapped = remote.apply_vocabulary_mappings(plan);
  REQUIRE(mapped);
  Plan expected = plan;
  expected.roles = {"abc"};
  expected.hints = {hint("ABC: Billing", "work:abc", "work:42")};
  CHECK(*mapped == expected);

  const auto rows = remote.generate_tracker_mappings(plan);
  REQUIRE(rows);
  CHECK(*rows == std::vector<TrackerMapping>{{.tracker_id = "work:42",
                                              .tracker_name = "ABC: Billing",
                                              .hint_title = "ABC: Billing",
                                              .role = "work:abc"}});
}

// Tracker 42 gets the hint from the first matching rule, and the mode rule adds no second hint and
// no mode to it. Tracker 7 already has a hand-written hint, so none is added. modes still grows
// from both matches.
TEST_CASE("rules on one tracker: the first hint wins, all targets grow, reapplying adds nothing") {
  VocabularyMapping mode_rule{.source_type = VocabularyType::Tracker,
                              .target_type = VocabularyType::Mode,
                              .pattern = "Billing",
                              .mode = "billing",
                              .title = "Bill {original}"};
  Plan plan = plan_of("work", {{"42", "ABC: Billing"}, {"7", "Billing"}});
  plan.hints = {hint("by hand", {}, "work:7")};
  const Remote remote = remote_with({client_role_rule(), mode_rule});

  const auto once = remote.apply_vocabulary_mappings(plan);
  REQUIRE(once);
  Plan expected = plan;
  expected.roles = {"abc"};
  expected.modes = {"billing"};
  expected.hints.push_back(hint("ABC: Billing", "work:abc", "work:42"));
  CHECK(*once == expected);

  // Reapplying to the result changes nothing: list values are not duplicated and trackers that
  // have hints get no more.
  const auto twice = remote.apply_vocabulary_mappings(*once);
  REQUIRE(twice);
  CHECK(*twice == expected);

  // Unlike hints, rows list every rule and tracker pair that matches, each with its own title;
  // "Bill {original}" expands with the tracker name.
  const auto rows = remote.generate_tracker_mappings(plan);
  REQUIRE(rows);
  CHECK(*rows == std::vector<TrackerMapping>{
                     {.tracker_id = "work:42",
                      .tracker_name = "ABC: Billing",
                      .hint_title = "ABC: Billing",
                      .role = "work:abc"},
                     {.tracker_id = "work:42",
                      .tracker_name = "ABC: Billing",
                      .hint_title = "Bill ABC: Billing",
                      .mode = "work:billing"},
                     {.tracker_id = "work:7",
                      .tracker_name = "Billing",
                      .hint_title = "Bill Billing",
                      .mode = "work:billing"},
                 });
}

// "other:dev" contains a colon, so it stays as is in the hint, while the plain "dev" is qualified
// as "work:dev". Both values enter roles exactly as produced.
TEST_CASE("a produced value naming a source stays as it is in hints; lists get it unqualified") {
  const Plan plan = plan_of("work", {{"1", "other:dev"}, {"2", "dev"}});
  const Remote remote = remote_with({{.source_type = VocabularyType::Tracker,
                                      .target_type = VocabularyType::Role,
                                      .pattern = "^(?P<r>[a-z:]+)$",
                                      .role = "{r}",
                                      .title = "{r|uppercase}"}});
  const auto mapped = remote.apply_vocabulary_mappings(plan);
  REQUIRE(mapped);
  CHECK(mapped->roles == std::vector<std::string>{"other:dev", "dev"});
  CHECK(mapped->hints == std::vector<SessionHint>{hint("OTHER:DEV", "other:dev", "work:1"),
                                                   hint("DEV", "work:dev", "work:2")});
}

// Both rules read only the input plan. The duplicated "eng-backend" adds "backend" once. The
// subject rule sees only "docs", not the subjects that the first rule adds. For non-tracker
// sources, {source_id} is the qualified value "work:docs".
TEST_CASE("vocabulary rules read the input plan only and add no hints") {
  Plan plan = plan_of("work", {});
  plan.roles = {"eng-backend", "sales", "eng-web", "eng-backend"};
  plan.subjects = {"docs"};
  const Remote remote = remote_with({
      {.source_type = VocabularyType::Role,
       .target_type = VocabularyType::Subject,
       .pattern = "^eng-(?P<area>.+)$",
       .subject = "{area}"},
      {.source_type = VocabularyType::Subject,
       .target_type = VocabularyType::Mode,
       .pattern = ".+",
       .mode = "write {original} as {source_id}"},
  });
  const auto mapped = remote.apply_vocabulary_mappings(plan);
  REQUIRE(mapped);
  Plan expected = plan;
  expected.subjects = {"docs", "backend", "web"};
  expected.modes = {"write docs as work:docs"};
  CHECK(*mapped == expected);
  // No rule has a tracker source here, so there are no rows.
  CHECK(remote.generate_tracker_mappings(plan)->empty());
}

TEST_CASE("any failing rule fails the whole application") {
  // The first rule makes a hint for tracker 42 only; the failing one would for 9.
  const Plan plan = plan_of("work", {{"42", "ABC: Billing"}, {"9", "misc"}});
  struct Case {
    const char* name;
    VocabularyMapping rule;
    const char* message;
  };
  // Every case pairs the working client rule with a bad one, and the whole call fails with the bad
  // rule's message. The errors cover a Tracker target, an Impact target without an impact
  // template, and an unknown group in a value, a title or even an unused trackers template.
  const Case cases[] = {
      {"a later rule that fails validation stops the first one too",
       {.target_type = VocabularyType::Tracker, .pattern = "nothing matches"},
       "Cannot map to tracker (trackers are source data only)"},
      {"an objective rule needs an impact template",
       {.target_type = VocabularyType::Impact, .pattern = ".*", .role = "r"},
       "Impact mapping requires 'impact' field"},
      {"a template naming no group",
       {.target_type = VocabularyType::Role, .pattern = ".*", .role = "{nope}"},
       "Capture group 'nope' not found"},
      {"a title naming no group",
       {.target_type = VocabularyType::Role, .pattern = ".*", .role = "r", .title = "{nope}"},
       "Capture group 'nope' not found"},
      {"an unused trackers template naming no group",
       {.target_type = VocabularyType::Role,
        .pattern = ".*",
        .role = "r",
        .trackers = std::vector<std::string>{"{nope}"}},
       "Capture group 'nope' not found"},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    CAPTURE(name);
    const auto mapped = remote_with({client_role_rule(), c.rule}).apply_vocabulary_mappings(plan);
    REQUIRE_FALSE(mapped);
    CHECK(mapped.error().message() == c.message);
  }

  // An invalid regex fails with a message that starts with the quoted pattern and continues with
  // the regex library's reason.
  const Remote bad_pattern = remote_with({{.pattern = "(", .role = "r"}});
  const auto mapped = bad_pattern.apply_vocabulary_mappings(plan);
  REQUIRE_FALSE(mapped);
  CHECK(mapped.error().message().starts_with("Invalid regex pattern '(': "));
}

// Only tracker-source rules are considered. The role-source rule's bad pattern raises no error. A
// rule producing only a title adds no row. The tracker-target rule is not validated here, and its
// {nope} template is not expanded, yet it still yields a subject row.
TEST_CASE("tracker mappings skip other rules, validation and trackers that produce nothing") {
  const Plan plan = plan_of("work", {{"42", "ABC: Billing"}});
  const Remote remote = remote_with({
      {.source_type = VocabularyType::Role, .pattern = "(", .role = "r"},
      {.source_type = VocabularyType::Tracker, .pattern = ".", .title = "only a title"},
      {.source_type = VocabularyType::Tracker,
       .target_type = VocabularyType::Tracker,
       .pattern = "Billing",
       .subject = "money",
       .trackers = std::vector<std::string>{"{nope}"}},
  });
  const auto rows = remote.generate_tracker_mappings(plan);
  REQUIRE(rows);
  CHECK(*rows == std::vector<TrackerMapping>{{.tracker_id = "work:42",
                                              .tracker_name = "ABC: Billing",
                                              .hint_title = "ABC: Billing",
                                              .subject = "work:money"}});

  // The pattern is compiled even though this plan has no trackers to match, so the bad pattern
  // fails the call.
  const auto failed =
      remote_with({{.pattern = "[", .role = "r"}}).generate_tracker_mappings(plan_of("work", {}));
  REQUIRE_FALSE(failed);
  CHECK(failed.error().message().starts_with("Invalid regex pattern '[': "));
}
