/*
 * Tests PlanManager against a real FileSystemStorage in a temporary directory. PlanLedger writes
 * plan and remote TOML files by hand, and each case calls a manager method through run and unwraps
 * the result with ok. Cases cover which plan file per source applies on a given day, and how
 * vocabulary, trackers and hints are qualified with their source and merged. They also cover
 * writing plans through a remote's mapping rules, failures with their message chains, and renaming
 * a field value across every plan file. Plan files are named source.YYYYMMDD.toml, and the tests
 * also use names that break this pattern.
 */
#include "core/managers/plan_manager.hpp"

#include <doctest/doctest.h>

#include "core/storage/file_system_storage.hpp"
#include "run_task.hpp"
#include "temp_dir.hpp"
#include "zoned_values.hpp"

namespace drev {

namespace {

using test::run;
using testing::date_of;

// A ledger directory with plan and remote files written by hand.
class PlanLedger {
 public:
  // dir_ is declared first, so the temporary directory exists before storage_ is built at its
  // path; members initialise in declaration order.
  PlanLedger()
      : storage_(std::make_shared<FileSystemStorage>(FileSystemStorage::at_path(dir_.path()))),
        manager_(storage_) {
    // Both directories are created so that tests can write files into them straight away.
    std::filesystem::create_directories(storage_->plan_dir());
    std::filesystem::create_directories(storage_->remotes_dir());
  }

  void plan(const std::string& name, const std::string& body) const {
    test::write_text(storage_->plan_dir() / name, body);
  }
  void remote(const std::string& source, const std::string& body) const {
    // A remote file is named after the plan source plus .toml, while its id inside can differ.
    test::write_text(storage_->remotes_dir() / (source + ".toml"), body);
  }
  std::string plan_text(const std::string& name) const {
    return test::read_text(storage_->plan_dir() / name);
  }
  bool has_plan_file(const std::string& name) const {
    return std::filesystem::exists(storage_->plan_dir() / name);
  }

  const PlanManager& manager() const { return manager_; }

 private:
  test::TempDir dir_;
  std::shared_ptr<FileSystemStorage> storage_;
  PlanManager manager_;
};

// Writes only the source and valid_from keys; rest is appended as further TOML lines.
std::string plan_body(const std::string& source, const std::string& from,
                      const std::string& rest = "") {
  return "source = \"" + source + "\"\nvalid_from = \"" + from + "\"\n" + rest;
}

template <class T>
T ok(Result<T> result) {
  // FAIL stops the test and shows the whole error chain, so later lines may assume a value is
  // present.
  if (!result) FAIL(result.error().chain());
  return std::move(*result);
}

std::vector<std::string> sources_on(const PlanLedger& ledger, const char* day) {
  std::vector<std::string> sources;
  for (const auto& [source, plan] : ok(run(ledger.manager().get_plans(date_of(day))))) {
    // Each plan is shown as source@valid_from, in the order get_plans returns, which the expected
    // lists show sorted by source.
    sources.push_back(source + "@" + format_date(plan.valid_from));
  }
  return sources;
}

// A remote with a single rule that maps tracker titles such as "ABC: Billing" to the role abc,
// lowercasing the capture that comes before the colon.
const std::string kBillingRemote =
    "id = \"work\"\nplugin = \"jira\"\n"
    "[[vocabulary_mapping]]\nsource_type = \"tracker\"\ntarget_type = \"role\"\n"
    "pattern = '^(?P<client>[A-Z]+):'\nrole = \"{client|lowercase}\"\n";

}  // namespace

TEST_CASE("the latest file per source on or before the day is the one read") {
  PlanLedger ledger;
  ledger.plan("work.20250101.toml", plan_body("work", "2025-01-01"));
  ledger.plan("work.20250301.toml", plan_body("work", "2025-03-01", "valid_until = \"2025-03-31\"\n"));
  // The file name says 20250101, but the cases show late applies only from 2025-02-01, so the
  // valid_from inside the file decides.
  ledger.plan("late.20250101.toml", plan_body("late", "2025-02-01"));
  ledger.plan("notes.toml", "not a plan");
  // Neither a name without a date nor a name with month 13 is read as a plan, or their contents
  // would fail to parse and the lookup would fail.
  ledger.plan("work.20251301.toml", "not read either");
  struct Case {
    const char* day;
    std::vector<std::string> sources;
  };
  const Case cases[] = {
      {"2024-12-31", {}},
      {"2025-01-15", {"work@2025-01-01"}},
      {"2025-02-15", {"late@2025-02-01", "work@2025-01-01"}},
      {"2025-03-31", {"late@2025-02-01", "work@2025-03-01"}},
      // The newest file has ended; the older one is not consulted instead.
      {"2025-04-01", {"late@2025-02-01"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.day);
    CHECK(sources_on(ledger, c.day) == c.sources);
  }
}

// Both file names carry the same date, so the valid_from inside each file decides which one wins.
TEST_CASE("two files with one source inside keep the later valid_from") {
  PlanLedger ledger;
  ledger.plan("a.20250101.toml", plan_body("same", "2025-01-05"));
  ledger.plan("b.20250101.toml", plan_body("same", "2025-01-03"));
  CHECK(sources_on(ledger, "2025-02-01") == std::vector<std::string>{"same@2025-01-05"});
}

TEST_CASE("vocabulary, trackers and hints are qualified, sorted and distinct") {
  PlanLedger ledger;
  ledger.plan("b.20250101.toml",
              plan_body("b", "2025-01-01",
                        "roles = [\"dev\", \"dev\", \"Ops\"]\nsubjects = [\"x\"]\n"
                        "[trackers]\nT-1 = \"One\"\n[[hints]]\ntitle = \"h-b\"\n"));
  ledger.plan("a.20250101.toml",
              plan_body("a", "2025-01-01",
                        "roles = [\"dev\"]\nactions = [\"m\"]\n[trackers]\nT-1 = \"Uno\"\n"
                        "[[hints]]\ntitle = \"h-a\"\n"));
  const Date day = date_of("2025-02-01");
  const PlanManager& plans = ledger.manager();
  // Values are prefixed with their source, sorted as whole strings and deduplicated, so uppercase
  // Ops sorts before dev.
  CHECK(ok(run(plans.get_roles(day))) == std::vector<std::string>{"a:dev", "b:Ops", "b:dev"});
  // The actions key in a plan file is what feeds get_modes.
  CHECK(ok(run(plans.get_modes(day))) == std::vector<std::string>{"a:m"});
  CHECK(ok(run(plans.get_impacts(day))).empty());
  // The same tracker id from two sources stays as two entries once qualified.
  CHECK(ok(run(plans.get_trackers(day))) == QualifiedTrackers{{"a:T-1", "Uno"}, {"b:T-1", "One"}});
  const auto hints = ok(run(plans.get_session_hints(day)));
  REQUIRE(hints.size() == 2);
  CHECK(hints[0].title == "h-a");
  // When two plans hold the bare id T-1, the one from source a is returned. An id that is already
  // qualified finds no plan.
  CHECK(ok(run(plans.get_plan_by_tracker_id("T-1", day)))->source == "a");
  CHECK_FALSE(ok(run(plans.get_plan_by_tracker_id("a:T-1", day))));
}

TEST_CASE("start data equals the single getters on the same files") {
  PlanLedger ledger;
  ledger.plan("work.20250101.toml",
              plan_body("work", "2025-01-01",
                        "roles = [\"lead\"]\nimpacts = [\"i\"]\n"
                        "[trackers]\n42 = \"ABC: Billing\"\n7 = \"plain\"\n"));
  ledger.plan("local.20250101.toml", plan_body("local", "2025-01-01", "subjects = [\"s\"]\n"));
  ledger.remote("work", kBillingRemote);
  // This file is not valid TOML, so the calls succeeding shows that only the remotes of the day's
  // sources are read.
  ledger.remote("unrelated", "this remote is never read");
  const Date day = date_of("2025-01-10");
  const PlanManager& plans = ledger.manager();
  const StartData data = ok(run(plans.get_start_data(day)));
  // get_start_data must equal the getters called one by one, so it adds no filtering or merging of
  // its own.
  CHECK(data == StartData{
                    .roles = ok(run(plans.get_roles(day))),
                    .impacts = ok(run(plans.get_impacts(day))),
                    .modes = ok(run(plans.get_modes(day))),
                    .subjects = ok(run(plans.get_subjects(day))),
                    .trackers = ok(run(plans.get_trackers(day))),
                    .hints = ok(run(plans.get_session_hints(day))),
                    .tracker_mappings = ok(run(plans.get_tracker_mappings(day))),
                });
  // Only tracker 42 matches the rule's pattern, giving the role abc, qualified as work:abc.
  // Tracker 7 has no prefix and gets no mapping.
  REQUIRE(data.tracker_mappings.size() == 1);
  CHECK(data.tracker_mappings[0].role == "work:abc");
  CHECK(data.subjects == std::vector<std::string>{"local:s"});
}

TEST_CASE("an empty ledger answers with empty results and a fresh local plan") {
  PlanLedger ledger;
  const Date day = date_of("2025-05-05");
  CHECK(ok(run(ledger.manager().get_start_data(day))) == StartData{});
  const Plan local = ok(run(ledger.manager().get_local_plan_or_create(day)));
  // The local plan is returned in memory with source local and valid_from set to the day, but no
  // file is written for it.
  CHECK(local == Plan{.source = "local", .valid_from = day});
  CHECK_FALSE(ledger.has_plan_file("local.20250505.toml"));
}

TEST_CASE("writing a plan applies its remote's rules and names the file") {
  PlanLedger ledger;
  ledger.remote("work", kBillingRemote);
  const Plan plan{.source = "work",
                  .valid_from = date_of("2025-03-01"),
                  .trackers = {{"42", "ABC: Billing"}}};
  REQUIRE(run(ledger.manager().write_plan(plan)));
  // The file stores the derived role abc unqualified, while the generated hint qualifies both role
  // and tracker with work:. The file is named after the source, then valid_from without dashes.
  CHECK(ledger.plan_text("work.20250301.toml") ==
        "source = \"work\"\nvalid_from = \"2025-03-01\"\nroles = [\"abc\"]\n"
        "\n[trackers]\n42 = \"ABC: Billing\"\n"
        "\n[[hints]]\ntitle = \"ABC: Billing\"\nrole = \"work:abc\"\ntrackers = [\"work:42\"]\n");
  const Plan other{.source = "other", .valid_from = date_of("2025-03-01"), .roles = {"a", "b"}};
  REQUIRE(run(ledger.manager().write_plan(other)));
  // Two or more array items are written one per line with a trailing comma, while a single item
  // stays inline.
  CHECK(ledger.plan_text("other.20250301.toml") ==
        "source = \"other\"\nvalid_from = \"2025-03-01\"\nroles = [\n    \"a\",\n    \"b\",\n]\n");
}

TEST_CASE("plan manager failures carry their messages and write nothing") {
  PlanLedger ledger;
  ledger.remote("bad", "id = \"bad-remote\"\nplugin = \"p\"\n[[vocabulary_mapping]]\n"
                       "source_type = \"role\"\ntarget_type = \"tracker\"\npattern = \"x\"\n");
  // The remote's rule targets tracker, so validation fails. The outer message names the remote's
  // id rather than its file name, and the cause follows in the chain.
  const auto refused =
      run(ledger.manager().write_plan(Plan{.source = "bad", .valid_from = date_of("2025-03-01")}));
  REQUIRE_FALSE(refused);
  CHECK(refused.error().message() == "Failed to apply vocabulary mappings for remote 'bad-remote'");
  CHECK(refused.error().messages()[1] == "Cannot map to tracker (trackers are source data only)");
  CHECK_FALSE(ledger.has_plan_file("bad.20250301.toml"));

  // Sources that could leave the plan directory once used in a file name are refused before
  // anything is written.
  for (const char* source : {"../escape", "a/b", ".."}) {
    CAPTURE(source);
    const auto unsafe =
        run(ledger.manager().write_plan(Plan{.source = source, .valid_from = date_of("2025-03-01")}));
    REQUIRE_FALSE(unsafe);
    CHECK(unsafe.error().message().starts_with("Invalid plan source"));
  }

  ledger.plan("broken.20250101.toml", "source = \"broken\"\nvalid_from = [\n");
  // One malformed plan fails the whole lookup rather than being skipped, and the parser's cause
  // reports the line and column.
  const auto unreadable = run(ledger.manager().get_plans(date_of("2025-02-01")));
  REQUIRE_FALSE(unreadable);
  CHECK(unreadable.error().message().starts_with("Failed to parse plan file: "));
  CHECK(unreadable.error().messages()[1].find("(line 2, column") != std::string::npos);
}

TEST_CASE("renames go over every plan file and count the plans written") {
  PlanLedger ledger;
  ledger.plan("work.20250101.toml", plan_body("work", "2025-01-01", "roles = [\"dev\", \"x\", \"dev\"]\n"));
  ledger.plan("work.20250301.toml", plan_body("work", "2025-03-01", "roles = [\"ops\"]\n"));
  ledger.plan("home.20250101.toml", plan_body("home", "2025-01-01", "roles = [\"work:dev\"]\n"));
  ledger.plan("misnamed.toml", plan_body("side", "2025-02-02", "roles = [\"work:dev\"]\n"));
  const PlanManager& plans = ledger.manager();
  // Counts include every file, the misnamed one too, and every occurrence, so duplicates inside
  // one list count twice.
  CHECK(ok(run(plans.get_field_usage_stats("role"))) ==
        std::map<std::string, std::size_t>{{"dev", 2}, {"ops", 1}, {"work:dev", 2}, {"x", 1}});
  // Three plans change: the work plan from January, where bare dev counts as work:dev because its
  // source is work, then home, then the misnamed file. The March work plan holds only ops.
  CHECK(ok(run(plans.replace_field_in_all_plans("role", "work:dev", "work:developer"))) == 3);
  CHECK(ledger.plan_text("work.20250101.toml").find("roles = [\n    \"developer\",\n    \"x\",\n"
                                                    "    \"developer\",\n]") != std::string::npos);
  CHECK(ledger.plan_text("home.20250101.toml").find("roles = [\"work:developer\"]") !=
        std::string::npos);
  // A file whose name disagrees with its contents is rewritten under the right name.
  CHECK(ledger.plan_text("misnamed.toml").find("\"work:dev\"") != std::string::npos);
  CHECK(ledger.plan_text("side.20250202.toml").find("roles = [\"work:developer\"]") !=
        std::string::npos);
  // Replacing a value with itself counts no plans as written.
  CHECK(ok(run(plans.replace_field_in_all_plans("title", "a", "a"))) == 0);
  const auto unsupported = run(plans.get_field_usage_stats("title"));
  REQUIRE_FALSE(unsupported);
  CHECK(unsupported.error().message() == "Unsupported field: title");
}

}  // namespace drev
