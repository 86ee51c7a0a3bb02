/*
 * Tests TimesheetManager through a Workspace on disk: a temporary directory backs file-system
 * storage, a fake plugin host offers one audience, and the workspace clock stands still so
 * recorded instants are known. Compiling needs the day's log file on disk and takes its hash;
 * submitting writes a side-car .meta file whether the audience accepts or refuses.
 */
#include "core/managers/timesheet_manager.hpp"

#include <doctest/doctest.h>

#include <filesystem>

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/storage/file_system_storage.hpp"
#include "core/workspace/workspace.hpp"
#include "fake_audience.hpp"
#include "run_task.hpp"
#include "temp_dir.hpp"

namespace drev {

namespace {

using test::run;

const Date kDay = *parse_date("2025-03-04");
// 2025-03-04 19:30:00.25 UTC.
const Instant kNow = parse_rfc3339("2025-03-04T19:30:00.25Z")->instant;

// One audience, "acme", that fails with `refusal` when it is set.
class FakeHost final : public PluginHost {
 public:
  explicit FakeHost(std::shared_ptr<test::FakeAudience> audience)
      : audience_(std::move(audience)) {}

  // Every plan offers the one fake audience, and lookup finds it only under its one id, giving
  // null for any other.
  Task<PluginInstances> plan_remotes() override { co_return PluginInstances{audience_}; }
  Task<std::shared_ptr<PluginInstance>> get_audience_by_id(std::string id) override {
    co_return id == "acme" ? audience_ : nullptr;
  }

 private:
  std::shared_ptr<test::FakeAudience> audience_;
};

// A ledger in Europe/London whose clock stands at kNow, with one audience.
class TimesheetLedger {
 public:
  // Members are built in declaration order, so dir_ exists before storage_ is placed at its path
  // and storage_ before the workspace that uses it; the host factory captures this to share
  // audience_, and the clock always returns kNow.
  explicit TimesheetLedger(std::string refusal = {})
      : audience_(std::make_shared<test::FakeAudience>(std::move(refusal))),
        storage_(std::make_shared<FileSystemStorage>(FileSystemStorage::at_path(dir_.path()))),
        workspace_(Workspace::create(
            Config{*Zone::find("Europe/London"), {}}, storage_,
            [this](auto) { return std::make_shared<FakeHost>(audience_); }, [] { return kNow; })) {
    // The log directory must exist before write_log can put a file in it.
    std::filesystem::create_directories(storage_->log_dir());
  }

  const TimesheetManager& timesheets() const { return *workspace_->timesheets(); }
  const test::FakeAudience& audience() const { return *audience_; }
  std::shared_ptr<PluginInstance> plugin() const { return audience_; }
  Path file(const std::string& name) const { return storage_->timesheet_dir() / "acme" / name; }
  void write_log(const std::string& sessions) const {
    test::write_text(storage_->log_file_path(kDay),
                     "date = \"2025-03-04\"\ntimezone = \"Europe/London\"\n" + sessions);
  }
  // Dereferences the read without a check, so it is only called after write_log.
  Log log() const { return *run(workspace_->logs()->get_log(kDay)); }
  std::string log_text() const { return test::read_text(storage_->log_file_path(kDay)); }

 private:
  test::TempDir dir_;
  std::shared_ptr<test::FakeAudience> audience_;
  std::shared_ptr<FileSystemStorage> storage_;
  std::shared_ptr<Workspace> workspace_;
};

const std::string kSession =
    "[[session]]\nstart = \"09:00\"\nend = \"10:00\"\ntitle = \"Report\"\n";

}  // namespace

TEST_CASE("a compiled timesheet carries the hash of the stored log file") {
  TimesheetLedger ledger;
  const Log unsaved{.timeline = {}, .date = kDay, .timezone = *Zone::find("Europe/London")};
  // A log that was never saved has no file to hash, so compile fails without calling the audience.
  CHECK(run(ledger.timesheets().compile(unsaved, ledger.plugin())).error().message() ==
        "Failed to read log file for 2025-03-04");
  CHECK(ledger.audience().compiled == 0);

  ledger.write_log(kSession);
  const auto compiled = run(ledger.timesheets().compile(ledger.log(), ledger.plugin()));
  REQUIRE(compiled);
  CHECK(compiled->timeline.size() == 1);
  // The hash matches the stored file's bytes, and compiling writes no timesheet file.
  CHECK(compiled->meta.log_hash == calculate_hash(ledger.log_text()));
  CHECK_FALSE(std::filesystem::exists(ledger.file("2025-03-04.json")));
}

TEST_CASE("a submission is recorded at the workspace clock's instant in UTC") {
  TimesheetLedger ledger;
  ledger.write_log(kSession);
  const Timesheet compiled = *run(ledger.timesheets().compile(ledger.log(), ledger.plugin()));
  REQUIRE(run(ledger.timesheets().submit(compiled)));
  // kNow's quarter second is written as .250000 in the Z form.
  CHECK(test::read_text(ledger.file("2025-03-04.json.meta")) ==
        cat(R"({"audience_id":"acme","submitted_at":"2025-03-04T19:30:00.250000Z","log_hash":")",
            calculate_hash(ledger.log_text()), R"(","submission_status":"success"})"));
}

TEST_CASE("a failed submission is recorded before it is reported") {
  TimesheetLedger ledger("the audience is away");
  const Timesheet sheet =
      Timesheet::make({}, kDay, {kNow, Zone::utc()}, *Zone::find("Europe/London"), {}, {},
                      {.audience_id = "acme", .log_hash = ""});
  const auto submitted = run(ledger.timesheets().submit(sheet));
  REQUIRE_FALSE(submitted);
  // The refusal is reported only after the audience was called once and the failed status with its
  // error was written to the side-car.
  CHECK(submitted.error().message() == "Failed to submit timesheet: the audience is away");
  CHECK(ledger.audience().submitted == 1);
  CHECK(test::read_text(ledger.file("2025-03-04.json.meta")) ==
        R"({"audience_id":"acme","submitted_at":"2025-03-04T19:30:00.250000Z","log_hash":"",)"
        R"("submission_status":"failed","submission_error":"the audience is away"})");
}

}  // namespace drev
